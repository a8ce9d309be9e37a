#pragma once

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>

#include "devservice/dev_service.h"

// An in-process devservice per test. The API base URL and the IM endpoint settings point at it for
// the test's duration (the previous values come back at tear-down); the payload key stays whatever
// the settings give.
class DevServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    DevService &dev() { return *m_dev; }

private:
    std::unique_ptr<DevService> m_dev;
    QByteArray m_oldApi;
    QByteArray m_oldIm;
    bool m_hadApi = false;
    bool m_hadIm = false;
};
