// Picking one file to send: images only when asked, none when cancelled or the dialog is not there.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/views/chat/widget/chat_file_picker.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/support/foundations_task_runner.h"

namespace chat_file_picker_test {

namespace {

using chat_file_picker::PickedFile;

// Turns the asynchronous pick into a plain value, so a test can check it in line. An empty
// optional is the one answer for a cancelled, failed or impossible pick.
std::optional<PickedFile> pick(bool imageOnly)
{
    return foundations_test::run(chat_file_picker::pickDesktopChatFile(imageOnly), 5000);
}

TEST(ChatFilePicker, AnswersPathNameAndSizeAndAsksForImagesOnlyWhenTold)
{
    QTemporaryDir dir;
    // The name mixes Chinese characters with a space, so the path and name checks also cover text
    // that is not plain ASCII.
    const QString path = dir.filePath(QStringLiteral("季度报告 Q4.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    // Closing writes out what is still buffered, so the picker finds all 1234 bytes on disk when
    // it reads the size.
    file.close();
    PickerHost host;
    host.picker->answer = {path};
    const std::optional<PickedFile> picked = pick(false);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->path, path);
    EXPECT_EQ(picked->name, QStringLiteral("季度报告 Q4.pdf"));
    EXPECT_EQ(picked->size, 1234);
    ASSERT_EQ(host.picker->requests.size(), 1);
    EXPECT_TRUE(host.picker->requests[0].nameFilters.isEmpty());
    EXPECT_FALSE(host.picker->requests[0].allowMultiple);
    // The host keeps its list of requests, so this images-only pick is the second entry, at index
    // 1.
    ASSERT_TRUE(pick(true));
    ASSERT_EQ(host.picker->requests.size(), 2);
    ASSERT_EQ(host.picker->requests[1].nameFilters.size(), 1);
    EXPECT_TRUE(host.picker->requests[1].nameFilters[0].contains(QStringLiteral("*.png")));
}

TEST(ChatFilePicker, CancelFailureMissingDialogOrMissingFileGiveNone)
{
    {
        PickerHost host;
        host.picker->answer = {};
        EXPECT_FALSE(pick(false));
        host.picker->fails = true;
        EXPECT_FALSE(pick(false));
        host.picker->fails = false;
        // Here the dialog does answer with a path, but no file is there, so the result is none and
        // not an entry of size zero.
        host.picker->answer = {QStringLiteral("/nonexistent/telvi/none.txt")};
        EXPECT_FALSE(pick(false));
    }
    PickerHost noDialog(false);
    EXPECT_FALSE(pick(true));
}

} // namespace

} // namespace chat_file_picker_test
