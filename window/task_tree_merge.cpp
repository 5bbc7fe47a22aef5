#include "window/task_tree_merge.h"

#include <QList>

#include <algorithm>
#include <unordered_set>

namespace zarvo {

namespace {

// Above this many single insertions and removals, taking every item out and putting them back
// in order is cheaper: each single step moves the items after it and tells the view.
constexpr std::size_t kMaxSingleSteps = 32;

}  // namespace

TaskTreeMerge::TaskTreeMerge(TaskItem& root, const MuteList* mutes) : root_(root), mutes_(mutes) {
    const int count = root_.childCount();
    old_.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        old_.push_back(static_cast<TaskItem*>(root_.child(row)));
    }
    claimed_.assign(old_.size(), false);
    read_.reserve(old_.size());
}

TaskTreeMerge::~TaskTreeMerge() = default;

void TaskTreeMerge::add(const task& record, TaskImage image) {
    if (TaskItem* item = claim(record)) {
        item->update(record, image);
        read_.push_back(item);
        return;
    }
    disturbed_ = true;
    made_.push_back(std::make_unique<TaskItem>(record.name, record.id, image, mutes_));
    read_.push_back(made_.back().get());
}

// Most refreshes bring the same tasks in the same order: the task expected next is checked
// first, and the tasks are only looked up by key once one is not where it was.
TaskItem* TaskTreeMerge::claim(const task& record) {
    while (cursor_ < old_.size() && claimed_[cursor_]) {
        ++cursor_;
    }
    if (cursor_ < old_.size() && old_[cursor_]->standsFor(record)) {
        claimed_[cursor_] = true;
        return old_[cursor_++];
    }
    disturbed_ = true;
    return claimByKey(record);
}

TaskItem* TaskTreeMerge::claimByKey(const task& record) {
    if (!indexed_) {
        for (std::size_t position = old_.size(); position-- > 0;) {
            if (!claimed_[position]) {
                byKey_[old_[position]->key()].push_back(position);
            }
        }
        indexed_ = true;
    }
    const auto found = byKey_.find(TaskKeyOf(record));
    if (found == byKey_.end()) {
        return nullptr;
    }
    std::vector<std::size_t>& positions = found->second;
    while (!positions.empty()) {
        const std::size_t position = positions.back();
        positions.pop_back();
        if (!claimed_[position]) {
            claimed_[position] = true;
            cursor_ = std::max(cursor_, position + 1);
            return old_[position];
        }
    }
    return nullptr;
}

// The tasks read, then (while the read goes on) the old items not claimed yet in their order.
std::vector<TaskItem*> TaskTreeMerge::wantedChildren(bool final) const {
    std::vector<TaskItem*> wanted = read_;
    if (!final) {
        for (std::size_t position = 0; position < old_.size(); ++position) {
            if (!claimed_[position]) {
                wanted.push_back(old_[position]);
            }
        }
    }
    return wanted;
}

TaskTreeMerge::Outcome TaskTreeMerge::arrange(bool final, const QTreeWidgetItem* current) {
    // Undisturbed, the tasks read so far are the first old items in their order.
    if (!disturbed_ && (!final || read_.size() == old_.size())) {
        return {};
    }
    const std::vector<TaskItem*> wanted = wantedChildren(final);
    const int count = root_.childCount();
    std::vector<TaskItem*> children;
    children.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        children.push_back(static_cast<TaskItem*>(root_.child(row)));
    }
    if (children == wanted) {
        return {};
    }

    const std::unordered_set<const TaskItem*> keep(wanted.begin(), wanted.end());
    std::vector<int> removedRows;
    std::vector<TaskItem*> staying;
    for (int row = 0; row < count; ++row) {
        if (keep.contains(children[static_cast<std::size_t>(row)])) {
            staying.push_back(children[static_cast<std::size_t>(row)]);
        } else {
            removedRows.push_back(row);
        }
    }
    Outcome outcome{.rearranged = true};
    outcome.removedCurrent = current && current->parent() == &root_ &&
                             !keep.contains(static_cast<const TaskItem*>(current));

    // The items already in the tree, in the order wanted; and the runs of new items between.
    std::vector<TaskItem*> wantedStaying;
    std::size_t newRuns = 0;
    for (std::size_t at = 0; at < wanted.size(); ++at) {
        if (wanted[at]->parent() == &root_) {
            wantedStaying.push_back(wanted[at]);
        } else if (at == 0 || wanted[at - 1]->parent() == &root_) {
            ++newRuns;
        }
    }

    if (staying == wantedStaying && removedRows.size() + newRuns <= kMaxSingleSteps) {
        for (auto row = removedRows.rbegin(); row != removedRows.rend(); ++row) {
            delete root_.takeChild(*row);
        }
        for (std::size_t at = 0; at < wanted.size();) {
            if (wanted[at]->parent() == &root_) {
                ++at;
                continue;
            }
            QList<QTreeWidgetItem*> run;
            const std::size_t first = at;
            for (; at < wanted.size() && wanted[at]->parent() != &root_; ++at) {
                run.append(wanted[at]);
            }
            root_.insertChildren(static_cast<int>(first), run);
        }
    } else {
        for (QTreeWidgetItem* item : root_.takeChildren()) {
            if (!keep.contains(static_cast<TaskItem*>(item))) {
                delete item;
            }
        }
        root_.addChildren(QList<QTreeWidgetItem*>(wanted.begin(), wanted.end()));
    }
    adoptInsertedItems();
    return outcome;
}

// New items the tree took are the tree's from now on.
void TaskTreeMerge::adoptInsertedItems() {
    std::erase_if(made_, [this](std::unique_ptr<TaskItem>& item) {
        if (item->parent() != &root_) {
            return false;
        }
        static_cast<void>(item.release());
        return true;
    });
}

}  // namespace zarvo
