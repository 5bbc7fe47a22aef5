// Reads a task list into the task tree in place: the items of tasks that stay are kept (and with
// them the selection, the scroll position and what the view knows of them), new tasks get new
// items where the document has them, and the items of tasks that are gone are deleted.
#pragma once

#include "window/task_item.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QTreeWidgetItem;

namespace zarvo {

class TaskTreeMerge {
public:
    // Starts a task list read into the children of `root`; `mutes` is handed to new items.
    TaskTreeMerge(TaskItem& root, const MuteList* mutes);
    // Items made for tasks that never reached the tree are deleted.
    ~TaskTreeMerge();
    TaskTreeMerge(const TaskTreeMerge&) = delete;
    TaskTreeMerge& operator=(const TaskTreeMerge&) = delete;

    // The next task of the document: its item is found by id (by name where it has none), or
    // made, and takes over the task's name and image.
    void add(const task& record, TaskImage image);

    struct Outcome {
        bool rearranged = false;      // items were inserted, removed or moved
        bool removedCurrent = false;  // the item `current` was deleted
    };
    // The tree shows the tasks read so far, in document order, ahead of the tasks not read yet;
    // called after each slice of the list, it looks only at the slice's rows.
    Outcome showReadSoFar(const QTreeWidgetItem* current) { return arrange(false, current); }
    // The tree holds exactly the tasks read, in document order; the other items are deleted.
    Outcome finish(const QTreeWidgetItem* current) { return arrange(true, current); }

private:
    TaskItem* claim(const task& record);
    TaskItem* claimByKey(const task& record);
    Outcome arrange(bool final, const QTreeWidgetItem* current);
    std::vector<TaskItem*> wantedChildren(bool final) const;
    void putBack(const std::vector<TaskItem*>& wanted);
    void adoptInsertedItems();

    TaskItem& m_root;
    const MuteList* m_mutes;
    std::vector<TaskItem*> m_old;  // the root's children when the read began, in order
    std::vector<bool> m_claimed;   // whether m_old[i] stands for a task read
    std::size_t m_cursor = 0;      // where the next task is expected among m_old
    // Unclaimed m_old positions by key, the first last; made when a task is not where expected.
    std::unordered_map<std::string, std::vector<std::size_t>> m_byKey;
    bool m_indexed = false;
    bool m_disturbed = false;       // a task came new or out of the old order
    std::vector<TaskItem*> m_read;  // the items of the tasks read, in document order
    std::size_t m_placed = 0;       // m_read's first items stand in the tree's first rows
    std::vector<std::unique_ptr<TaskItem>> m_made;  // new items the tree has not taken yet
};

}  // namespace zarvo
