/*
 * Drives the main window's Upload button against a simulated pedal and checks what reaches the
 * pedal, the status label, the UploadCheckTimer and the messages shown to the player.
 * UploadSelected runs with no image registered, so the build carries none. UploadWithImage
 * registers the test image resource for its lifetime and removes it in its destructor. The tests
 * cover a successful upload (bypass, image, then the version request), a wrong or noisy answer,
 * silence, a pedal that stops reading, and quitting half-way through.
 */
#include "editorfixture.h"

#include "support/paths.h"
#include "ui/editor.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QResource>
#include <QTimer>

using namespace vadrelon;

class UploadSelected : public test::EditorFixture {
public:
    // The label shows either the state of the upload or the pedal's answer verbatim; comparing it
    // before and after a click proves whether an upload started.
    QString status() { return find<QLabel>("lblStatus")->text(); }
    // True while the editor waits for the pedal's answer to an upload; every way an upload ends
    // must stop this timer.
    bool checking() { return find<QTimer>("UploadCheckTimer")->isActive(); }
};

TEST_F(UploadSelected, ABuildWithoutTheImageSaysSoAndSendsNothing)
{
    linkAndClear();
    const QString before = status();
    // A Yes is queued for the upload question, yet the expected messages hold no question: the
    // missing image is reported before the player is asked anything.
    prompt.answers = {true};
    click("btnUpload");
    EXPECT_EQ(prompt.messages,
              QStringList({"This editor carries no image of Vadrelon MK3 0012. Choose File → Load Effect From File "
                           "to upload one that the maker gave you."}))
        << "said before asking, and pointing to what works";
    // received(pedal) lists what the pedal got since linkAndClear, so an empty list means not even
    // the bypass (0D01) that opens an upload went out.
    EXPECT_TRUE(received(pedal).isEmpty()) << "not even the bypass";
    EXPECT_FALSE(editor->session.link().busy());
    EXPECT_FALSE(checking());
    EXPECT_EQ(status(), before) << "no upload was started";
}

TEST_F(UploadSelected, NoSendsNothing)
{
    linkAndClear();
    // With No, the click sends nothing and leaves the link free for the next exchange.
    prompt.answers = {false};
    click("btnUpload");
    EXPECT_TRUE(received(pedal).isEmpty());
    EXPECT_FALSE(editor->session.link().busy());
}

class UploadWithImage : public UploadSelected {
public:
    // Registering the resource makes the build carry the image; the EXPECT fails the test if
    // registering fails, and the destructor unregisters so later tests see a build without it.
    UploadWithImage() { EXPECT_TRUE(QResource::registerResource(vadrelon::test::testImagesRcc())); }
    ~UploadWithImage() override { QResource::unregisterResource(vadrelon::test::testImagesRcc()); }
};

TEST_F(UploadWithImage, TheImageGoesOutInOneWriteAfterThePedalWentQuietAndTheAnswerIsShown)
{
    // At the real time scale, the receive timestamps on the pedal give the gap between bypass and
    // image in true milliseconds.
    timing.scale = 1.0; // the pause before the image is real time
    linkAndClear();
    prompt.answers = {true};
    click("btnUpload");
    EXPECT_EQ(status(), "Uploading...");
    EXPECT_TRUE(checking());
    // Waits for three messages and a free link: the bypass, the whole image, and then the version
    // request, which is sent only after a success.
    ASSERT_TRUE(waitFor([&] { return pedal.received().size() >= 3 && !editor->session.link().busy(); }));
    const QList<sim::ReceivedMessage> got = pedal.received();
    EXPECT_EQ(got[0].bytes, QByteArray::fromHex("0D01"));
    // The whole image arrives as one message of 4512 bytes rather than in pieces.
    EXPECT_EQ(got[1].bytes.size(), 4512);
    EXPECT_GE(got[1].msecsSinceEpoch - got[0].msecsSinceEpoch, 40) << "the pedal needs 40 ms after the bypass";
    EXPECT_EQ(got[2].bytes, QByteArray::fromHex("0200")) << "the versions are read again";
    // The status keeps the pedal's answer as sent, with its CR LF.
    EXPECT_EQ(status(), "Upload complete\r\n");
    for (const char *line : {"size: 4512", "num of bytes: 4512", "write to device", "received: Upload complete\r\n"})
        EXPECT_TRUE(logHas(line)) << line;
    EXPECT_FALSE(checking());
    EXPECT_EQ(prompt.messages, QStringList({"Upload the selected algorithm?"}));
}

// The pedal's answer is shown whatever it is; only "Upload complete" is a success, and only a
// success reads the versions again.
TEST_F(UploadWithImage, AnAnswerThatIsNotUploadCompleteIsAFailureThatShowsIt)
{
    linkAndClear();
    // uploadAnswer replaces the simulated pedal's reply to the image.
    pedal.faults().uploadAnswer = "Checksum error!\r\n";
    prompt.answers = {true};
    click("btnUpload");
    ASSERT_TRUE(settle(5000));
    EXPECT_EQ(status(), "Checksum error!\r\n");
    EXPECT_FALSE(checking());
    // The message quotes the answer without its line end and tells the player to upload again.
    EXPECT_EQ(prompt.messages, QStringList({"Upload the selected algorithm?",
                                            "The pedal answered \"Checksum error!\", not \"Upload complete\": it may "
                                            "not have taken the algorithm. Upload it again."}));
    // Only two messages reach the pedal, because a failure does not read the versions again.
    EXPECT_EQ(received(pedal).size(), 2) << "the bypass and the image, and no status request";
}

// Line noise or a stray line end before the confirmation does not make a failure of it.
TEST_F(UploadWithImage, TheConfirmationIsFoundWhereverItLiesInTheAnswer)
{
    linkAndClear();
    // The second answer is given with its length, 19 (two noise bytes, 15 letters, CR LF), because
    // its second byte is a NUL at which a plain C string would end.
    for (const QByteArray &answer :
         {QByteArray("\r\nUpload complete\r\n"), QByteArray("\xFF\x00Upload complete\r\n", 19)}) {
        // The trace prints the answer in hex, since it holds bytes that cannot be printed.
        SCOPED_TRACE(answer.toHex(' ').toStdString());
        pedal.faults().uploadAnswer = answer;
        prompt.answers = {true};
        // Cleared each round so that the check below sees only this round's question.
        prompt.messages.clear();
        click("btnUpload");
        ASSERT_TRUE(settle(5000));
        // The status starts at the confirmation: the leading line end or noise bytes are not
        // shown.
        EXPECT_EQ(status(), "Upload complete\r\n");
        EXPECT_EQ(prompt.messages, QStringList({"Upload the selected algorithm?"}));
    }
}

TEST_F(UploadWithImage, ASilentPedalEndsTheWaitWithUploadFailed)
{
    linkAndClear();
    // The silent pedal takes every byte but never answers, so the wait must end by itself with
    // Upload Failed and the button enabled again.
    pedal.faults().silent = true;
    prompt.answers = {true};
    click("btnUpload");
    ASSERT_TRUE(settle(5000));
    EXPECT_EQ(status(), "Upload Failed");
    EXPECT_EQ(prompt.messages.last(),
              "The pedal did not answer the algorithm upload. Check that it is powered and linked, then try again.");
    EXPECT_FALSE(checking());
    EXPECT_TRUE(enabled("btnUpload"));
}

TEST_F(UploadWithImage, APedalThatStopsReadingEndsTheUploadWithOneMessage)
{
    linkAndClear();
    // The pedal takes the bypass and part of the image: 4512 bytes less the 4096 it read leaves
    // the 416 the message reports as not sent.
    pedal.faults().stopReadingAfterMessages = 1; // it takes the bypass, then nothing more
    prompt.answers = {true};
    click("btnUpload");
    ASSERT_TRUE(settle(5000));
    EXPECT_EQ(prompt.messages, QStringList({"Upload the selected algorithm?",
                                            "The pedal stopped taking data (416 bytes not sent). Check the cable and "
                                            "link again."}));
    EXPECT_EQ(status(), "Upload Failed");
    EXPECT_FALSE(checking());
    // A failed upload keeps the link, so the status request below can still be sent.
    EXPECT_TRUE(editor->session.link().isLinked());

    // The pedal reads the next request as more of the image: its silence is told as such.
    prompt.messages.clear();
    // The pedal takes the status request as more image data and stays silent; the message says so,
    // with the counts of the interrupted upload.
    click("btnRequest");
    ASSERT_TRUE(settle(5000));
    EXPECT_EQ(prompt.messages,
              QStringList({"The pedal did not answer the status request. It may still be taking the image of an "
                           "upload that did not end (the algorithm upload was interrupted after 4096 of 4512 bytes; "
                           "the pedal may wait for the rest: upload again). Unplug the pedal, plug it in again, and "
                           "choose Connection → Link."}));
    // A new link does not make the pedal forget what it waits for.
    const QStringList told = prompt.messages;
    prompt.messages.clear();
    trigger("menuDisconnect");
    // After unlinking and linking, the same message appears again: the editor keeps what it knows
    // of the interrupted upload across a new link.
    link();
    EXPECT_EQ(prompt.messages, told);
}

// Quitting half-way through an upload leaves the pedal waiting for the rest: the player is
// asked first, No being the answer when none is given, and told how the pedal is left.
TEST_F(UploadWithImage, ClosingTheWindowDuringAnUploadAsksFirst)
{
    linkAndClear();
    // The image goes out but its answer never comes, so the link stays busy and closing must ask.
    pedal.faults().silent = true; // the image goes out; its answer never comes
    prompt.answers = {true};
    click("btnUpload");
    // Waits until both the bypass and the image have arrived, so the question can say that all
    // 4512 bytes went out.
    ASSERT_TRUE(waitFor([&] { return pedal.received().size() >= 2; }));
    const QString question = "The pedal is busy. Quit anyway? If you quit now, the algorithm upload was interrupted "
                             "after all 4512 bytes, before the pedal confirmed it: upload again.";
    // The upload question used the only queued answer, so the quit question gets none, which
    // counts as No: close returns false and the upload goes on.
    EXPECT_FALSE(w().close()) << "no answer is No";
    EXPECT_EQ(prompt.messages.last(), question);
    EXPECT_TRUE(editor->session.link().busy());
    // With Yes the window closes, and the log keeps the same account of how the pedal was left.
    prompt.answers = {true};
    EXPECT_TRUE(w().close());
    EXPECT_EQ(prompt.messages.last(), question);
    EXPECT_TRUE(logHas("quit during an exchange: the algorithm upload was interrupted after all 4512 bytes, before "
                       "the pedal confirmed it: upload again"));
}
