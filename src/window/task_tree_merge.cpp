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

TaskTreeMerge::TaskTreeMerge(TaskItem& root, const MuteList* mutes) : m_root(root), m_mutes(mutes) {
    const int count = m_root.childCount();
    m_old.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        m_old.push_back(static_cast<TaskItem*>(m_root.child(row)));
    }
    m_claimed.assign(m_old.size(), false);
    m_read.reserve(m_old.size());
}

TaskTreeMerge::~TaskTreeMerge() = default;

void TaskTreeMerge::add(const task& record, TaskImage image) {
    if (TaskItem* item = claim(record)) {
        item->update(record, image);
        m_read.push_back(item);
        return;
    }
    m_disturbed = true;
    m_made.push_back(std::make_unique<TaskItem>(record.name, record.id, image, m_mutes));
    m_read.push_back(m_made.back().get());
}

// Most refreshes bring the same tasks in the same order: the task expected next is checked
// first, and the tasks are only looked up by key once one is not where it was.
TaskItem* TaskTreeMerge::claim(const task& record) {
    while (m_cursor < m_old.size() && m_claimed[m_cursor]) {
        ++m_cursor;
    }
    if (m_cursor < m_old.size() && m_old[m_cursor]->standsFor(record)) {
        m_claimed[m_cursor] = true;
        return m_old[m_cursor++];
    }
    m_disturbed = true;
    return claimByKey(record);
}

TaskItem* TaskTreeMerge::claimByKey(const task& record) {
    if (!m_indexed) {
        for (std::size_t position = m_old.size(); position-- > 0;) {
            if (!m_claimed[position]) {
                m_byKey[m_old[position]->key()].push_back(position);
            }
        }
        m_indexed = true;
    }
    const auto found = m_byKey.find(TaskKeyOf(record));
    if (found == m_byKey.end()) {
        return nullptr;
    }
    std::vector<std::size_t>& positions = found->second;
    while (!positions.empty()) {
        const std::size_t position = positions.back();
        positions.pop_back();
        if (!m_claimed[position]) {
            m_claimed[position] = true;
            m_cursor = std::max(m_cursor, position + 1);
            return m_old[position];
        }
    }
    return nullptr;
}

// The tasks read, then (while the read goes on) the old items not claimed yet in their order.
std::vector<TaskItem*> TaskTreeMerge::wantedChildren(bool final) const {
    std::vector<TaskItem*> wanted = m_read;
    if (!final) {
        for (std::size_t position = 0; position < m_old.size(); ++position) {
            if (!m_claimed[position]) {
                wanted.push_back(m_old[position]);
            }
        }
    }
    return wanted;
}

TaskTreeMerge::Outcome TaskTreeMerge::arrange(bool final, const QTreeWidgetItem* current) {
    // Undisturbed, the tasks read so far are the first old items in their order.
    if (!m_disturbed && (!final || m_read.size() == m_old.size())) {
        return {};
    }
    const std::vector<TaskItem*> wanted = wantedChildren(final);
    const int count = m_root.childCount();
    std::vector<TaskItem*> children;
    children.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        children.push_back(static_cast<TaskItem*>(m_root.child(row)));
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
    outcome.removedCurrent = current && current->parent() == &m_root &&
                             !keep.contains(static_cast<const TaskItem*>(current));

    // The items already in the tree, in the order wanted; and the runs of new items between.
    std::vector<TaskItem*> wantedStaying;
    std::size_t newRuns = 0;
    for (std::size_t at = 0; at < wanted.size(); ++at) {
        if (wanted[at]->parent() == &m_root) {
            wantedStaying.push_back(wanted[at]);
        } else if (at == 0 || wanted[at - 1]->parent() == &m_root) {
            ++newRuns;
        }
    }

    if (staying == wantedStaying && removedRows.size() + newRuns <= kMaxSingleSteps) {
        for (auto row = removedRows.rbegin(); row != removedRows.rend(); ++row) {
            delete m_root.takeChild(*row);
        }
        for (std::size_t at = 0; at < wanted.size();) {
            if (wanted[at]->parent() == &m_root) {
                ++at;
                continue;
            }
            QList<QTreeWidgetItem*> run;
            const std::size_t first = at;
            for (; at < wanted.size() && wanted[at]->parent() != &m_root; ++at) {
                run.append(wanted[at]);
            }
            m_root.insertChildren(static_cast<int>(first), run);
        }
    } else {
        for (QTreeWidgetItem* item : m_root.takeChildren()) {
            if (!keep.contains(static_cast<TaskItem*>(item))) {
                delete item;
            }
        }
        m_root.addChildren(QList<QTreeWidgetItem*>(wanted.begin(), wanted.end()));
    }
    adoptInsertedItems();
    return outcome;
}

// New items the tree took are the tree's from now on.
void TaskTreeMerge::adoptInsertedItems() {
    std::erase_if(m_made, [this](std::unique_ptr<TaskItem>& item) {
        if (item->parent() != &m_root) {
            return false;
        }
        static_cast<void>(item.release());
        return true;
    });
}

}  // namespace zarvo
