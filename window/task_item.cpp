/*
 * Answers the view's requests for a row's text, icon and tooltip from the item's own fields. The
 * mute is looked up at each request under the parent's name, so an item without a parent never
 * shows as muted. update() takes over a newly read record and makes the view ask again.
 */
#include "window/task_item.h"

#include "settings/mute_list.h"
#include "window/mute_marks.h"

#include <QIcon>

#include <array>

namespace zarvo {

namespace {

// Icons of the tree, by TaskImage.
const std::array<QIcon, 3>& TaskIcons() {
    static const std::array<QIcon, 3> icons{QIcon(QStringLiteral(":/icons/failed-132.png")),
                                            QIcon(QStringLiteral(":/icons/task-133.png")),
                                            QIcon(QStringLiteral(":/icons/account-134.png"))};
    return icons;
}

}  // namespace

TaskItem::TaskItem(std::string name, std::string id, TaskImage image, const MuteList* mutes)
    : QTreeWidgetItem(QTreeWidgetItem::UserType),
      name_(std::move(name)),
      id_(std::move(id)),
      image_(image),
      mutes_(mutes) {}

std::string TaskItem::key() const {
    return TaskKeyOf({.name = name_, .id = id_});
}

const std::string* TaskItem::account() const {
    // The cast is unchecked: a parent must itself be a TaskItem. The pointer returned refers to
    // the parent's own name and must not outlive it.
    const auto* root = static_cast<const TaskItem*>(parent());
    return root ? &root->name_ : nullptr;
}

bool TaskItem::isMuted() const {
    const std::string* owner = account();
    return mutes_ && owner && !id_.empty() && mutes_->isMuted(*owner, id_);
}

QVariant TaskItem::data(int column, int role) const {
    if (column != 0) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString::fromStdString(name_);
        case Qt::DecorationRole:
            return isMuted() ? MutedIcon(image_) : TaskIcons()[image_];
        case Qt::ToolTipRole: {
            const std::string* owner = account();
            if (!mutes_ || !owner || id_.empty()) {
                return {};
            }
            const auto mute = mutes_->muteOf(*owner, id_);
            return mute ? QVariant(MuteToolTip(*mute)) : QVariant();
        }
        case Qt::UserRole:
            return static_cast<int>(image_);
        case kItemBytesRole:
            return QByteArray::fromStdString(name_);
        default:
            return {};
    }
}

void TaskItem::update(const task& record, TaskImage image) {
    if (record.name == name_ && image == image_) {
        return;
    }
    if (record.name != name_) {
        name_ = record.name;
        // The filter would otherwise go on matching the old name.
        folded_.clear();
    }
    image_ = image;
    emitDataChanged();
}

const QString& TaskItem::foldedText() const {
    // Empty means not built yet, as the newline keeps a built text from being empty. It also stops
    // matches across the two parts: name "ab" with id "cd" does not match "bc".
    if (folded_.isEmpty()) {
        folded_ = (QString::fromStdString(name_) + QLatin1Char('\n') + QString::fromStdString(id_))
                      .toCaseFolded();
    }
    return folded_;
}

}  // namespace zarvo
