/*
 * Feeds group messages through the receive fixture and reads the resulting preview back from a
 * list model over the shared SessionVm. One conversation row lives through all the steps, so each
 * message must replace the sender left by the one before it.
 */
#include <gtest/gtest.h>

#include "app/views/message/session_list_model.h"
#include "tests/message/receive_test_fixture.h"

namespace session_last_sender_test {

using receive_test::groupBody;
using receive_test::kMe;
using receive_test::session;

// Group messages as they arrive: the conversation row's preview names whoever sent the last one, the user
// as "你" and anybody else by their name, whatever the message before it was.
class SessionLastSenderTest : public receive_test::ReceiveTest {
protected:
    void groupMessage(const QString &from, const QString &name, const QString &text, int n)
    {
        receive(45, session(from), groupBody(from, kGroup, text, QStringLiteral("pfp-%1").arg(n), 0, name),
                QStringLiteral("fp-%1").arg(n));
    }
    // A row that isn't found gives a text no step expects, so the comparison fails readably
    // instead of reading an invalid index.
    QString preview() const
    {
        const int row = model.rowOfKey(QStringLiteral("2:") + kGroup);
        return row < 0 ? QStringLiteral("<not listed>")
                       : model.index(row).data(SessionListModel::PreviewRole).toString();
    }

    const QString kGroup = QStringLiteral("g1");
    SessionListModel model{SessionVm::instance()};
};

TEST_F(SessionLastSenderTest, ThePreviewNamesTheSenderOfTheLastGroupMessage)
{
    // The order matters: it goes from the user to another sender, between two others, and back to
    // the user. The user's messages carry the name "Me", which must not show.
    struct Step {
        QString from, name, text, preview;
    } steps[] = {
        {kMe, QStringLiteral("Me"), QStringLiteral("hi"), QStringLiteral("你:hi")},
        {QStringLiteral("u7"), QStringLiteral("Cat"), QStringLiteral("meow"), QStringLiteral("Cat:meow")},
        {QStringLiteral("u8"), QStringLiteral("Dog"), QStringLiteral("woof"), QStringLiteral("Dog:woof")},
        {kMe, QStringLiteral("Me"), QStringLiteral("again"), QStringLiteral("你:again")},
        {QStringLiteral("u7"), QStringLiteral("Cat"), QStringLiteral("purr"), QStringLiteral("Cat:purr")},
    };
    int n = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        groupMessage(step.from, step.name, step.text, ++n);
        EXPECT_EQ(preview(), step.preview);
        EXPECT_EQ(conversation(kGroup)->lastUid, step.from);
    }
}

} // namespace session_last_sender_test
