// TInfoNodeList: reads the controller's information list, node after node, through the device's
// Talk service: a find-info request gives the next node's address and size, block reads fetch its
// bytes. Only a controller status ends the list; a link status, an address that does not move on,
// a node size the controller cannot mean or a list longer than kMaxNodes fails the read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/info_node.h"
#include "talk/talk_actor.h"

namespace tarvik::talk {
class TBasicTalkService;
}  // namespace tarvik::talk

namespace tarvik::modules {

// The text a failed read ends the module service's start with (" (status XXh)" appended for a
// link status).
inline constexpr const char* kInfoListNotRead = "couldn't start module service: information list not read";

class TInfoNodeList {
public:
    static constexpr size_t kMaxNodes = 256;
    static constexpr uint32_t kMaxNodeSize = 4096;

    // Called once per read: an empty text when the list was read, else why it was not.
    using Completion = std::function<void(const std::string& error)>;

    TInfoNodeList() = default;
    ~TInfoNodeList();
    TInfoNodeList(const TInfoNodeList&) = delete;
    TInfoNodeList& operator=(const TInfoNodeList&) = delete;

    const char* ClassName() const { return "TInfoNodeList"; }

    // Raises "TInfoNodeList.ReadInfoNodes: not ready" while a read runs and "...: not on-line"
    // when the Talk service is not online; otherwise clears the list and starts reading at `start`.
    void ReadInfoNodes(talk::TBasicTalkService& talk, uint32_t start, Completion done);

    bool Busy() const noexcept { return busy_; }
    size_t Count() const noexcept { return nodes_.size(); }
    const TInfoNodeItem& Node(size_t index) const { return nodes_.at(index); }
    const std::vector<TInfoNodeItem>& Nodes() const noexcept { return nodes_; }

private:
    void FindNext();
    void Found();
    void ReadBlock();
    void BlockRead();
    void EndNode();
    // Runs one step of the walk; a raise ends the read with its text.
    void Guarded(const std::function<void()>& step);
    void Finish(const std::string& error);
    void Execute(void (TInfoNodeList::*next)());

    talk::TBasicTalkService* talk_ = nullptr;
    std::unique_ptr<talk::TTalkActor> actor_;
    Completion done_;
    bool busy_ = false;
    uint32_t address_ = 0;      // where the next search starts
    uint32_t node_address_ = 0; // the node being read
    uint32_t node_size_ = 0;
    uint32_t block_address_ = 0;
    std::string node_bytes_;
    std::vector<TInfoNodeItem> nodes_;
};

}  // namespace tarvik::modules
