/*
 * Drives the file and folder pickers in two ways: answered from a queue by a recorder, and as a
 * real Qt file dialog that a timer finds and rejects. In the first test requests take the queued
 * answers in order, and the recorder logs each request for checking afterwards. In the second the
 * picker call blocks, so whatever looks at the dialog has to run from the timer.
 */
#include "ToolkitFixture.h"
#include "ui/toolkit/shell/CFileDialogRecorder.h"
#include "ui/toolkit/shell/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

using namespace std::string_literals;

class DialogTest : public ToolkitTest {};

TEST_F(DialogTest, RecorderAnswersTheFileAndFolderPickers) {
    CFileDialogRecorder recorder;
    recorder.QueueAnswer(u"/media/片头.mp4"s);
    recorder.QueueAnswer(std::nullopt);
    // Uses up its turn even though it is refused, so the folder picker gets the fourth answer, not
    // this one.
    recorder.QueueAnswer(std::u16string(300, u'a'));
    recorder.QueueAnswer(u"/home/zel/录像"s);

    OPENFILENAMEW ofn;
    // The s suffix keeps the text after the embedded null; a plain pointer would end at the label.
    ofn.lpstrFilter = u"Movie Files(*.rmvb,*.flv,*.mp4)\0*.rm;*.rmvb;*.flv;*.mp4\0"s;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(ofn.lpstrFile, u"/media/片头.mp4");
    EXPECT_FALSE(GetOpenFileNameW(&ofn)) << "cancelled";
    EXPECT_FALSE(GetOpenFileNameW(&ofn)) << "longer than the file name buffer";

    BROWSEINFOW info;
    info.lpszTitle = u"请选择文件夹";
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    std::u16string folder;
    ASSERT_TRUE(SHBrowseForFolderW(&info, &folder));
    EXPECT_EQ(folder, u"/home/zel/录像");
    EXPECT_FALSE(SHBrowseForFolderW(&info, &folder)) << "nothing queued: cancelled";

    const auto requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_FALSE(requests[0].folder);
    EXPECT_EQ(requests[0].filter, ofn.lpstrFilter);
    // Three file requests come first, so index 3 is the first folder request.
    EXPECT_TRUE(requests[3].folder);
    EXPECT_EQ(requests[3].title, u"请选择文件夹");
}

TEST_F(DialogTest, OpenFileDialogShowsTheFilterAndCancels) {
    QStringList filters;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                filters = dialog->nameFilters();
                closer.stop();
                dialog->reject();
            }
        }
    });
    closer.start(20);
    OPENFILENAMEW ofn;
    ofn.lpstrFilter = u"Movie Files(*.rmvb,*.flv,*.mp4)\0*.rm;*.rmvb;*.flv;*.mp4\0"s;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // The label stays as it is, and the semicolons between the patterns have become spaces.
    EXPECT_EQ(filters, QStringList{"Movie Files(*.rmvb,*.flv,*.mp4) (*.rm *.rmvb *.flv *.mp4)"});
}
