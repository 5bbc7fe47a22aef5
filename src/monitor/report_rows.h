// The rows of a task report with the semantics of a report-view list control.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace zarvo {

// Rows of five text cells. Insertion and cell updates follow the list control the report is
// shown in: an item inserted past the end is appended, and a cell set on a row that does not
// exist is dropped. Every rule of that kind lives here.
class ReportRows {
public:
    static constexpr int kColumns = 5;
    using Row = std::array<std::string, kColumns>;

    // Inserts a row whose first cell is `label` at `index`, or at the end when `index` is past
    // it. Returns the row's real index.
    std::size_t insertItem(std::size_t index, std::string label);

    // Sets cell `column` (0 to 4) of row `row`. Returns false, changing nothing, when there is
    // no such row or column.
    bool setItemText(std::size_t row, int column, std::string text);

    void deleteAllItems() { m_rows.clear(); }

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const Row& row(std::size_t index) const { return m_rows[index]; }
    const std::vector<Row>& rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};

}  // namespace zarvo
