#pragma once

#include <string>
#include <vector>

#include "ui/CListBar.h"

// The "Batch" bar: the batch list, one entry per row. Created hidden; shown when a batch file
// is read. Interface thread only.
class CBatchBar : public CListBar {
    Q_OBJECT

public:
    explicit CBatchBar(QWidget* parent);
    // Empties the list and inserts every entry in order.
    void Refresh(const std::vector<std::string>& entries);
};
