/*
 * Inserts rows and sets cells in the vector behind a task report, moving a row index past the end
 * back to the end and refusing cells that do not exist.
 */
#include "monitor/report_rows.h"

#include <iterator>

namespace zarvo {

std::size_t ReportRows::insertItem(std::size_t index, std::string label) {
    const std::size_t at = index < m_rows.size() ? index : m_rows.size();
    Row row;
    row[0] = std::move(label);
    m_rows.insert(std::next(m_rows.begin(), static_cast<std::ptrdiff_t>(at)), std::move(row));
    return at;
}

bool ReportRows::setItemText(std::size_t row, int column, std::string text) {
    // The signed column is tested against 0 before the cast, which would turn -1 into a huge
    // index.
    if (row >= m_rows.size() || column < 0 || column >= kColumns) {
        return false;
    }
    m_rows[row][static_cast<std::size_t>(column)] = std::move(text);
    return true;
}

}  // namespace zarvo
