#include "ui/CBatchBar.h"

CBatchBar::CBatchBar(QWidget* parent) : CListBar(108, tr("Batch"), tr("Batch"), parent) {}

void CBatchBar::Refresh(const std::vector<std::string>& entries) {
    Rows()->Clear();
    std::vector<QString> rows;
    rows.reserve(entries.size());
    for (const std::string& entry : entries)
        rows.push_back(QString::fromStdString(entry));
    Rows()->Append(rows);
}
