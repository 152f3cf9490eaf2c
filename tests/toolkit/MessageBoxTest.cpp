/*
 * Asks for message boxes from the UI thread and from a worker, and checks who waits, what is shown
 * and which answer comes back. The calls block, so a real box is answered by a repeating timer
 * that runs inside the box's own loop, looks for the box among the top-level widgets and clicks or
 * types. One test puts a recorder in place of the box, and the last ones copy in a skin file to
 * get the skinned box.
 */
#include "ui/toolkit/shell/MessageBox.h"

#include "ToolkitFixture.h"
#include "ui/toolkit/shell/CMessageBoxRecorder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <thread>

class MessageBoxTest : public ToolkitTest {};

namespace {

QMessageBox* ShownBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(MessageBoxTest, WorkerWaitsUntilTheUiThreadsBoxIsDismissed) {
    std::atomic<bool> returned{false};
    std::atomic<int> answer{0};
    std::u16string text, title;
    // Starts true, so the check at the end fails if the timer never got to a box.
    bool returnedWhileShown = true;
    // The box runs its own loop on this thread: a timer inside that loop answers it.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QMessageBox* box = ShownBox();
        // No box yet, or not the one-button box expected: the timer keeps running and looks again
        // at the next tick.
        if (box == nullptr || box->buttons().size() != 1) {
            return;
        }
        text = box->text().toStdU16String();
        title = box->windowTitle().toStdU16String();
        // Read before the click, while the box should still be holding the worker.
        returnedWhileShown = returned;
        answerer.stop();
        box->buttons().front()->click();
    });
    answerer.start(20);
    std::thread worker([&] {
        answer = MessageBox(nullptr, u"用户名或者密码错误！", u"提示", MB_OK);
        returned = true;
    });
    // This wait has to pump: the box runs on this thread, so joining first would leave the two
    // threads waiting for each other.
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(text, u"用户名或者密码错误！");
    EXPECT_EQ(title, u"提示");
    EXPECT_FALSE(returnedWhileShown) << "the caller goes on only after the box";
    EXPECT_EQ(answer, static_cast<int>(IDOK));
}

TEST_F(MessageBoxTest, RecorderTakesTheBoxesOfEveryThreadWithoutShowingThem) {
    CMessageBoxRecorder recorder;
    EXPECT_EQ(MessageBox(nullptr, u"超出最大输出分辨率范围", u"警告", MB_OK),
              static_cast<int>(IDOK));
    std::thread worker([] { MessageBox(nullptr, u"请求数据失败！", u"提示", MB_OK); });
    // A plain join is enough, as the recorder answers without this thread's loop. It also fixes
    // the order of the two recorded boxes.
    worker.join();
    EXPECT_EQ(ShownBox(), nullptr);
    const auto boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"超出最大输出分辨率范围");
    EXPECT_EQ(boxes[0].caption, u"警告");
    EXPECT_EQ(boxes[1].text, u"请求数据失败！");
    EXPECT_EQ(boxes[1].caption, u"提示");
    recorder.SetAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, u"x", u"y", MB_OKCANCEL), static_cast<int>(IDCANCEL));
}

namespace {

// With the program's skin the box is the skinned one: its keys answer it.
struct SkinnedBoxCase {
    const char* name;
    UINT type;
    Qt::Key key;
    int answer;
};

class SkinnedMessageBoxTest : public ToolkitTest,
                              public ::testing::WithParamInterface<SkinnedBoxCase> {};

// Goes by object name, where the plain box is found by its class; null when none is visible.
QWidget* ShownSkinnedBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("MessageBox") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

TEST_P(SkinnedMessageBoxTest, KeysAnswerTheBox) {
    // Having this file in the skin directory is what makes the call choose the skinned box.
    std::filesystem::copy_file(ZEL_SOURCE_DIR "/skins/xml/msgbox.xml", SkinDir() / "msgbox.xml");
    QString title;
    bool plainBox = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        // Carried over from tick to tick, so a plain box seen once is not forgotten at the next
        // look.
        plainBox = plainBox || ShownBox() != nullptr;
        if (QWidget* box = ShownSkinnedBox()) {
            title = box->windowTitle();
            answerer.stop();
            QTest::keyClick(box, GetParam().key);
        }
    });
    answerer.start(20);
    EXPECT_EQ(MessageBox(nullptr, u"用户名或者密码错误！", u"提示", GetParam().type),
              GetParam().answer);
    EXPECT_EQ(title, QStringLiteral("提示"));
    EXPECT_FALSE(plainBox);
    EXPECT_EQ(ShownSkinnedBox(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SkinnedMessageBoxTest,
    ::testing::Values(SkinnedBoxCase{"EnterIsOk", MB_OK, Qt::Key_Return, IDOK},
                      SkinnedBoxCase{"EnterIsOkWithCancel", MB_OKCANCEL | MB_ICONWARNING,
                                     Qt::Key_Return, IDOK},
                      SkinnedBoxCase{"EscapeIsCancel", MB_OKCANCEL, Qt::Key_Escape, IDCANCEL},
                      SkinnedBoxCase{"EscapeOnAnOkBoxIsOk", MB_OK, Qt::Key_Escape, IDOK}),
    [](const auto& param) { return std::string(param.param.name); });
