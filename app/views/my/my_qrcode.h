#pragma once

#include "app/components/placeholder_page.h"

// The signed-in user's own QR code card. It stands in until its subsystem is built.
class MyQrcode : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MyQrcode(QWidget *parent = nullptr);
};
