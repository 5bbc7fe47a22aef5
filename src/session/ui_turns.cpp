#include "session/ui_turns.h"

#include <algorithm>
#include <utility>

namespace zarvo {

UiTurns::UiTurns() {
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    QObject::connect(&m_turn, &QTimer::timeout, [this] { runOne(); });
}

void UiTurns::post(QObject* owner, std::function<void()> work) {
    if (m_items.empty() && !m_turnTaken) {
        // Nothing ran in this turn yet: the answer alone is read at once, as it came.
        m_turnTaken = true;
        m_turn.start();
        work();
        return;
    }
    m_items.push_back({.owner = owner, .work = std::move(work)});
    if (!m_turn.isActive()) {
        m_turn.start();
    }
}

bool UiTurns::waits(const QObject* owner) const {
    return std::ranges::any_of(m_items, [owner](const Item& item) { return item.owner == owner; });
}

void UiTurns::drop(const QObject* owner) {
    std::erase_if(m_items, [owner](const Item& item) { return item.owner == owner; });
}

void UiTurns::runOne() {
    m_turnTaken = false;
    // Items whose owner is gone are dropped without taking a turn.
    while (!m_items.empty() && !m_items.front().owner) {
        m_items.pop_front();
    }
    if (m_items.empty()) {
        return;
    }
    Item item = std::move(m_items.front());
    m_items.pop_front();
    // The next turn is asked for before the item runs: an item may open a modal box, whose
    // event loop then goes on with the queue.
    m_turnTaken = true;
    m_turn.start();
    item.work();
}

}  // namespace zarvo
