#pragma once

#include "app/components/placeholder_page.h"

// The circle square: every circle by category, for browsing or (as a picker) for choosing one. It stands in
// until the square is built and keeps whether it was opened as a picker.
class SelectCircleSortView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SelectCircleSortView(bool isSelect, QWidget *parent = nullptr);

    bool isSelect() const { return m_isSelect; }

private:
    bool m_isSelect;
};
