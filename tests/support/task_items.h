// The task items under the root of a task tree, read the two ways the tests compare them.
#pragma once

#include "window/zarvo_dlg.h"

#include <QTreeWidget>

#include <string>
#include <vector>

namespace zarvo::test {

// Each child of the root item as `read` gives it; empty when the tree has no root.
template <typename Read>
std::vector<std::string> TaskItemsOf(const QTreeWidget& tree, Read read) {
    std::vector<std::string> items;
    if (tree.topLevelItemCount() == 0) {
        return items;
    }
    const QTreeWidgetItem* root = tree.topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        items.push_back(read(*root->child(i)));
    }
    return items;
}

// The texts the tree shows, in UTF-8.
inline std::vector<std::string> TaskItemTexts(const QTreeWidget& tree) {
    return TaskItemsOf(tree,
                       [](const QTreeWidgetItem& item) { return item.text(0).toStdString(); });
}

// The names as the document had them, also where they are not valid UTF-8.
inline std::vector<std::string> TaskItemBytes(const QTreeWidget& tree) {
    return TaskItemsOf(tree, [](const QTreeWidgetItem& item) {
        return item.data(0, kItemBytesRole).toByteArray().toStdString();
    });
}

}  // namespace zarvo::test
