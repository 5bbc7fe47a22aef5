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

// The list is read a slice at a time, and each slice is put in place after the ones before it:
// the rows before the first task of the slice hold the tasks read so far already, so only the
// slice's rows are looked at. A few insertions and moves are made one by one; more, by taking
// the items out and putting them back in order.
TaskTreeMerge::Outcome TaskTreeMerge::arrange(bool final, const QTreeWidgetItem* current) {
    Outcome outcome;
    if (!m_disturbed) {
        // Undisturbed, the tasks read so far are the first old items in their order.
        m_placed = m_read.size();
    }
    std::size_t steps = 0;
    while (m_placed < m_read.size()) {
        TaskItem* item = m_read[m_placed];
        const int row = static_cast<int>(m_placed);
        if (row < m_root.childCount() && m_root.child(row) == item) {
            ++m_placed;
            continue;
        }
        outcome.rearranged = true;
        if (++steps > kMaxSingleSteps) {
            putBack(wantedChildren(final));
            m_placed = m_read.size();
            break;
        }
        if (item->parent() == &m_root) {
            m_root.insertChild(row, m_root.takeChild(m_root.indexOfChild(item)));
            ++m_placed;
            continue;
        }
        QList<QTreeWidgetItem*> run;
        for (; m_placed < m_read.size() && m_read[m_placed]->parent() != &m_root; ++m_placed) {
            run.append(m_read[m_placed]);
        }
        m_root.insertChildren(row, run);
    }
    // What follows the tasks read are the old items not claimed: at the end they go.
    const int read = static_cast<int>(m_read.size());
    if (final && m_root.childCount() > read) {
        outcome.rearranged = true;
        for (int row = read; current && row < m_root.childCount(); ++row) {
            outcome.removedCurrent = outcome.removedCurrent || m_root.child(row) == current;
        }
        if (static_cast<std::size_t>(m_root.childCount() - read) <= kMaxSingleSteps) {
            for (int row = m_root.childCount(); row-- > read;) {
                delete m_root.takeChild(row);
            }
        } else {
            putBack(m_read);
        }
    }
    adoptInsertedItems();
    return outcome;
}

// Takes every item out and puts `wanted` back in that order; the old items left out are deleted.
void TaskTreeMerge::putBack(const std::vector<TaskItem*>& wanted) {
    const std::unordered_set<const TaskItem*> keep(wanted.begin(), wanted.end());
    for (QTreeWidgetItem* item : m_root.takeChildren()) {
        if (!keep.contains(static_cast<TaskItem*>(item))) {
            delete item;
        }
    }
    m_root.addChildren(QList<QTreeWidgetItem*>(wanted.begin(), wanted.end()));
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
