// Views of tree nodes and their pooling factory.
#include "gui/application_view.h"

#include <algorithm>

#include "devices/model.h"

namespace tarvik::gui {

TApplicationView::~TApplicationView() = default;

void TApplicationView::Attach(devices::TModelItem& item, TWindowVariables variables, std::any data) {
    item_ = &item;
    variables_ = std::move(variables);
    // The data is handed over before Attached, so the view already holds its state when it is told
    // it is attached.
    ViewEvent(TEvent::DataHandedOver, data);
    ViewEvent(TEvent::Attached, {});
}

std::any TApplicationView::Detach() {
    // On a detached view, no event is sent and empty data comes back.
    if (!item_) return {};
    // The data is taken before Detached and before item_ is cleared, so the view still sees its
    // node.
    std::any data = ViewData();
    ViewEvent(TEvent::Detached, {});
    item_ = nullptr;
    variables_ = nullptr;
    return data;
}

TApplicationViewFactory::~TApplicationViewFactory() {
    // Every view ever made is told Destroyed, idle or not, before views_ frees it.
    for (const auto& view : views_) view->ViewEvent(TApplicationView::TEvent::Destroyed, {});
}

TApplicationView& TApplicationViewFactory::GetView() {
    // Idle views are reused last-in, first-out.
    if (!idle_.empty()) {
        TApplicationView* view = idle_.back();
        idle_.pop_back();
        return *view;
    }
    views_.push_back(CreateView());
    views_.back()->ViewEvent(TApplicationView::TEvent::Created, {});
    return *views_.back();
}

void TApplicationViewFactory::ReturnView(TApplicationView& view) {
    // Whatever Detach hands back is dropped here.
    if (view.Attached()) view.Detach();
    // A view returned twice is listed once but told Released each time.
    if (std::find(idle_.begin(), idle_.end(), &view) == idle_.end()) idle_.push_back(&view);
    view.ViewEvent(TApplicationView::TEvent::Released, {});
}

void TViewKinds::Add(std::string kind, std::unique_ptr<TApplicationViewFactory> factory) {
    factories_[std::move(kind)] = std::move(factory);
}

TApplicationViewFactory* TViewKinds::FactoryOf(const devices::TModelItem& item) const {
    const auto found = factories_.find(item.view_kind);
    return found == factories_.end() ? nullptr : found->second.get();
}

}  // namespace tarvik::gui
