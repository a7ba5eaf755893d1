// The views a project window shows on its right for the selected tree node: TApplicationView,
// one view with its panel, and TApplicationViewFactory, which makes views and keeps the idle ones
// for reuse. A tree node names the kind of its view (TModelItem::view_kind); TViewKinds finds the
// factory of each kind.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace tarvik::devices {
struct TModelItem;
}

namespace tarvik::gui {

class TApplicationViewFactory;

// The window's named values for a view: the window's own, then those of the node and its
// ancestors (the device node answers "DeviceName").
using TWindowVariables = std::function<std::string(const std::string& name)>;

class TApplicationView {
public:
    // The events a view is told, in the numbering the window uses.
    enum class TEvent { DataHandedOver = 0, Attached = 1, Detached = 2, Released = 3, Created = 4, Destroyed = 5 };

    virtual ~TApplicationView();
    TApplicationView(const TApplicationView&) = delete;
    TApplicationView& operator=(const TApplicationView&) = delete;

    TApplicationViewFactory& Factory() const noexcept { return factory_; }
    // The control shown in the window's right-hand area; owned by the view.
    virtual QWidget* Panel() = 0;

    // Shows the node's content; `data` is what the view handed back when it last left this node.
    void Attach(devices::TModelItem& item, TWindowVariables variables, std::any data);
    // Leaves the node and answers the state to hand back when the node is selected again.
    std::any Detach();
    bool Attached() const noexcept { return item_ != nullptr; }
    devices::TModelItem* Item() const noexcept { return item_; }

protected:
    explicit TApplicationView(TApplicationViewFactory& factory) : factory_(factory) {}
    const TWindowVariables& Variables() const noexcept { return variables_; }
    // The view's reactions: DataHandedOver (with the data), Attached, Detached, Released,
    // Created, Destroyed.
    virtual void ViewEvent(TEvent event, const std::any& data) = 0;
    // The state the view keeps for its node while it is elsewhere.
    virtual std::any ViewData() const { return {}; }

private:
    friend class TApplicationViewFactory;
    TApplicationViewFactory& factory_;
    devices::TModelItem* item_ = nullptr;
    TWindowVariables variables_;
};

class TApplicationViewFactory {
public:
    TApplicationViewFactory() = default;
    virtual ~TApplicationViewFactory();
    TApplicationViewFactory(const TApplicationViewFactory&) = delete;
    TApplicationViewFactory& operator=(const TApplicationViewFactory&) = delete;

    // The idle view returned last, or a new one (told Created).
    TApplicationView& GetView();
    // Back to the pool (told Released); the view must be detached.
    void ReturnView(TApplicationView& view);

protected:
    virtual std::unique_ptr<TApplicationView> CreateView() = 0;

private:
    std::vector<std::unique_ptr<TApplicationView>> views_;
    std::vector<TApplicationView*> idle_;
};

// The view factories by view kind, one per kind; the front end registers them in one place.
class TViewKinds {
public:
    void Add(std::string kind, std::unique_ptr<TApplicationViewFactory> factory);
    // The factory of the node's kind, or nullptr when the node names none or an unknown one.
    TApplicationViewFactory* FactoryOf(const devices::TModelItem& item) const;
    // The factories and their views go; no view may be attached any more.
    void Clear() noexcept { factories_.clear(); }

private:
    std::map<std::string, std::unique_ptr<TApplicationViewFactory>, std::less<>> factories_;
};

}  // namespace tarvik::gui
