#pragma once

#include "app/components/placeholder_page.h"

// The QR code scanner. It stands in until its subsystem is built.
class ScannerPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ScannerPage(QWidget *parent = nullptr);
};
