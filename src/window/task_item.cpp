#include "window/task_item.h"

#include "report/figure_text.h"
#include "res/app_icon.h"
#include "settings/mute_list.h"
#include "ui/plain_text.h"
#include "window/availability_column.h"
#include "window/mute_marks.h"

#include <QGuiApplication>
#include <QIcon>
#include <QStringList>
#include <QTreeWidget>

#include <array>

namespace zarvo {

namespace {

// Icons of the tree, by TaskImage.
const std::array<QIcon, 3>& TaskIcons() {
    static const std::array<QIcon, 3> icons{res::TreeIcon(kImageFailed), res::TreeIcon(kImageTask),
                                            res::TreeIcon(kImageAccount)};
    return icons;
}

// The availability column's cell: the 7-day figure, the figures for its delegate.
QVariant RecentData(const availability::RecentFigures& recent, int role) {
    switch (role) {
        case Qt::DisplayRole:
            return report::PercentText(recent.sevenDays);
        case kRecentFiguresRole:
            return QVariant::fromValue(&recent);
        default:
            return {};
    }
}

}  // namespace

TaskItem::TaskItem(std::string name, std::string id, TaskImage image, const MuteList* mutes)
    : QTreeWidgetItem(QTreeWidgetItem::UserType),
      m_name(std::move(name)),
      m_id(std::move(id)),
      m_image(image),
      m_mutes(mutes) {}

std::string TaskItem::key() const {
    return TaskKeyOf({.name = m_name, .id = m_id});
}

const std::string* TaskItem::account() const {
    const auto* root = static_cast<const AccountItem*>(parent());
    return root ? &root->muteAccount() : nullptr;
}

const AccountItem* TaskItem::accountItem() const {
    return parent() ? static_cast<const AccountItem*>(parent()) : nullptr;
}

bool TaskItem::isMuted() const {
    const std::string* owner = account();
    return m_mutes && owner && !m_id.empty() && m_mutes->isMuted(*owner, m_id);
}

QVariant TaskItem::data(int column, int role) const {
    if (column != 0) {
        return column == AvailabilityColumn::kColumn && m_recent ? RecentData(*m_recent, role)
                                                                 : QVariant();
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return ShownName(m_name);
        case Qt::DecorationRole:
            return isMuted() ? MutedIcon(m_image, treeWidget() ? treeWidget()->palette()
                                                               : QGuiApplication::palette())
                             : TaskIcons()[m_image];
        case Qt::ForegroundRole: {
            const AccountItem* root = accountItem();
            return root && treeWidget() ? TaskForeground(root->look(), treeWidget()->palette())
                                        : QVariant();
        }
        case Qt::ToolTipRole: {
            QStringList lines;
            const std::string* owner = account();
            if (m_mutes && owner && !m_id.empty()) {
                if (const auto mute = m_mutes->muteOf(*owner, m_id)) {
                    lines << MuteToolTip(*mute);
                }
            }
            if (const AccountItem* root = accountItem()) {
                if (const QString look = TaskLookToolTip(root->look(), key(), isFailing());
                    !look.isEmpty()) {
                    lines << look;
                }
            }
            return lines.isEmpty() ? QVariant()
                                   : QVariant(PlainToolTip(lines.join(QLatin1Char('\n'))));
        }
        case Qt::UserRole:
            return static_cast<int>(m_image);
        case kItemBytesRole:
            return QByteArray::fromStdString(m_name);
        default:
            return {};
    }
}

void TaskItem::update(const task& record, TaskImage image) {
    if (record.name == m_name && image == m_image) {
        return;
    }
    if (record.name != m_name) {
        m_name = record.name;
        m_folded.clear();
    }
    m_image = image;
    emitDataChanged();
}

const QString& TaskItem::foldedText() const {
    if (m_folded.isEmpty()) {
        m_folded =
            (QString::fromStdString(m_name) + QLatin1Char('\n') + QString::fromStdString(m_id))
                .toCaseFolded();
    }
    return m_folded;
}

QVariant AccountItem::data(int column, int role) const {
    if (column == 0) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                if (!m_label.isEmpty()) {
                    return m_label;
                }
                break;
            case Qt::DecorationRole:
                return TaskIcons()[m_failing ? kImageFailed : kImageAccount];
            case Qt::ToolTipRole:
                return m_toolTip.isEmpty() ? QVariant() : QVariant(m_toolTip);
            case Qt::UserRole:
                return static_cast<int>(m_failing ? kImageFailed : kImageAccount);
            default:
                break;
        }
    }
    return TaskItem::data(column, role);
}

void AccountItem::setLabel(QString label) {
    if (label != m_label) {
        m_label = std::move(label);
        emitDataChanged();
    }
}

void AccountItem::setLook(AccountLook look) {
    const bool changed = !(look == m_look);
    m_look = std::move(look);
    if (changed && treeWidget()) {
        treeWidget()->viewport()->update();
    }
}

void AccountItem::showState(QString toolTip, bool failing) {
    if (toolTip != m_toolTip || failing != m_failing) {
        m_toolTip = std::move(toolTip);
        m_failing = failing;
        emitDataChanged();
    }
}

}  // namespace zarvo
