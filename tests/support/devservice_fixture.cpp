/*
 * Saves both endpoint variables before overwriting them; tear-down stops the service, then puts
 * each one back.
 */
#include "tests/support/devservice_fixture.h"

#include <QtGlobal>

void DevServiceFixture::SetUp()
{
    // qgetenv gives an empty array for an unset variable as for an empty one, so these flags
    // decide between restoring and unsetting.
    m_hadApi = qEnvironmentVariableIsSet("TELVI_API_BASE_URL");
    m_hadIm = qEnvironmentVariableIsSet("TELVI_IM_ENDPOINT");
    m_oldApi = qgetenv("TELVI_API_BASE_URL");
    m_oldIm = qgetenv("TELVI_IM_ENDPOINT");
    m_dev = std::make_unique<DevService>();
    ASSERT_NE(m_dev->start(), 0) << "the devservice could not listen on 127.0.0.1";
    qputenv("TELVI_API_BASE_URL", m_dev->baseUrl().toUtf8());
    qputenv("TELVI_IM_ENDPOINT", m_dev->imEndpoint().toUtf8());
}

void DevServiceFixture::TearDown()
{
    m_dev.reset();
    if (m_hadApi)
        qputenv("TELVI_API_BASE_URL", m_oldApi);
    else
        qunsetenv("TELVI_API_BASE_URL");
    if (m_hadIm)
        qputenv("TELVI_IM_ENDPOINT", m_oldIm);
    else
        qunsetenv("TELVI_IM_ENDPOINT");
}
