// The real output: clips played into the sound server named by PULSE_SERVER
// (a null sink in the test setup), with the sound read back from the sink's
// monitor. Run with --no-server-expected to check instead that play() refuses
// cleanly when there is no server. ServerGone.* starts a server of its own.
// DeviceOwner.* needs no server, and assertions compiled in.
#include "media/sound/helper/decode.h"
#include "media/sound/qtsound.h"

#include "framework/tests/words.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kVezir{dulbet::testing::kRecordings};

bool gNoServerExpected = false;

// Runs the event loop until `done` holds. The deadline only keeps a broken
// output from hanging the test run.
bool spinUntil(const std::function<bool()> &done, int limitMs = 10000)
{
    return QTest::qWaitFor(done, limitMs);
}

// What the lesson does on a click of the speaker icon.
int click(dulbet::SoundDevice &d)
{
    if (d.position() == d.length())
        d.seekToStart();
    return d.play();
}

bool ended(const dulbet::SoundDevice &d) { return d.position() == d.length(); }

// Frames from the first to the last sample louder than `level`.
std::int64_t loudSpan(const std::int16_t *s, std::int64_t n, int level)
{
    std::int64_t first = -1, last = -1;
    for (std::int64_t i = 0; i < n; ++i)
        if (std::abs(int(s[i])) > level) {
            if (first < 0)
                first = i;
            last = i;
        }
    return first < 0 ? 0 : last - first + 1;
}

// What reaches the sound server: parec on the default sink's monitor, mono
// at the clip's rate, read as it arrives.
class Monitor {
public:
    explicit Monitor(int rate)
    {
        rec_.start("parec", {"--raw", "--format=s16le", "--channels=1", "--latency-msec=20",
                             "--rate=" + QString::number(rate), "-d", "@DEFAULT_MONITOR@"});
        started_ = rec_.waitForStarted() && spinUntil([&] { pump(); return !pcm_.isEmpty(); });
    }
    ~Monitor()
    {
        rec_.terminate();
        rec_.waitForFinished();
    }
    bool started() const { return started_; }
    void pump() { pcm_ += rec_.readAllStandardOutput(); }
    std::int64_t frames() const { return pcm_.size() / 2; }
    const std::int16_t *at(std::int64_t frame) const
    {
        return reinterpret_cast<const std::int16_t *>(pcm_.constData()) + frame;
    }
    // The loud span of what came since `mark`, once nothing loud has come for
    // a fifth of a second; -1 while that has not happened yet.
    std::int64_t settledLoudSpan(std::int64_t mark, int rate, int level)
    {
        pump();
        const std::int64_t n = frames() - mark;
        std::int64_t last = -1;
        for (std::int64_t i = n - 1; i >= 0 && last < 0; --i)
            if (std::abs(int(at(mark)[i])) > level)
                last = i;
        if (last < 0 || n - last < rate / 5)
            return -1;
        return loudSpan(at(mark), n, level);
    }
    double energy(std::int64_t from) const
    {
        double e = 0;
        for (std::int64_t i = from; i < frames(); ++i)
            e += double(*at(i)) * *at(i);
        return e;
    }

private:
    QProcess rec_;
    QByteArray pcm_;
    bool started_ = false;
};

double energy(const dulbet::DecodedClip &c)
{
    double e = 0;
    for (std::int16_t s : c.samples)
        e += double(s) * s;
    return e;
}

// Streams open on the sound server at `address` (the one PULSE_SERVER names
// when empty).
int openStreamsOn(const QString &address)
{
    QProcess p;
    p.start("pactl", (address.isEmpty() ? QStringList() : QStringList{"-s", address})
                         + QStringList{"list", "short", "sink-inputs"});
    p.waitForFinished();
    return int(p.readAllStandardOutput().count('\n'));
}

int openStreams() { return openStreamsOn({}); }

const int kLevel = 32768 / 20;

// A PulseAudio server with a null sink in a folder of its own, that a test
// can stop and start again at the same address.
class PrivateServer {
public:
    explicit PrivateServer(const QString &dir) : dir_(dir), address_("unix:" + dir + "/pulse.sock")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *var : {"PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"})
            env.remove(var);
        env.insert("HOME", dir);
        env.insert("XDG_CONFIG_HOME", dir + "/config");
        env.insert("XDG_RUNTIME_DIR", dir);
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
    }
    ~PrivateServer() { stop(); }
    const QString &address() const { return address_; }

    bool start()
    {
        server_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                       "--log-level=error", "-L",
                       "module-native-protocol-unix auth-anonymous=1 socket=" + dir_ + "/pulse.sock", "-L",
                       "module-null-sink sink_name=dulbet_null", "-L", "module-always-sink"});
        if (!server_.waitForStarted())
            return false;
        const QStringList at{"-s", address_};
        return spinUntil([&] { return server_.state() != QProcess::Running || QProcess::execute("pactl", at + QStringList{"info"}) == 0; })
            && server_.state() == QProcess::Running
            && QProcess::execute("pactl", at + QStringList{"set-default-sink", "dulbet_null"}) == 0;
    }
    void stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(10000))
            server_.kill();
        server_.waitForFinished();
    }

private:
    QString dir_;
    QString address_;
    QProcess server_;
};

class RealOutput : public testing::Test {
protected:
    void SetUp() override
    {
        if (gNoServerExpected)
            GTEST_SKIP() << "checking the no-server case";
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "PULSE_SERVER names the test's sound server";
        QProcess info;
        info.start("pactl", {"info"});
        ASSERT_TRUE(info.waitForFinished() && info.exitCode() == 0) << "no sound server on PULSE_SERVER";
    }
    // The helper starts on every recording, as the lesson's does.
    dulbet::QtSoundSystem sys_{DULBET_DECODER, dulbet::testing::allRecordings()};
};

} // namespace

TEST_F(RealOutput, PlaysToTheEndAndReplaysFromTheStart)
{
    auto dev = sys_.open(kVezir + "/malrapida.wma");
    ASSERT_EQ(dev->position(), 0);
    ASSERT_EQ(click(*dev), 0);
    ASSERT_TRUE(spinUntil([&] { return dev->position() > 0; }));

    // A second click while it sounds changes nothing.
    const auto before = dev->position();
    ASSERT_EQ(click(*dev), 0);
    EXPECT_GE(dev->position(), before);
    EXPECT_LT(dev->position(), dev->length());

    // The end arrives as a notice on the event loop and leaves the clip at its end.
    ASSERT_TRUE(spinUntil([&] { return ended(*dev); }));
    EXPECT_EQ(dev->position(), dev->length());

    // The next click rewinds and plays it again.
    ASSERT_EQ(click(*dev), 0);
    EXPECT_LT(dev->position(), dev->length() / 2);
    ASSERT_TRUE(spinUntil([&] { return ended(*dev); }));
}

TEST_F(RealOutput, TwoClipsPlayAtOnce)
{
    auto a = sys_.open(kVezir + "/elefanto.wma");
    auto b = sys_.open(kVezir + "/malgranda.wma");
    ASSERT_EQ(click(*a), 0);
    ASSERT_EQ(click(*b), 0);
    ASSERT_TRUE(spinUntil([&] { return a->position() > 0 && b->position() > 0; }));
    EXPECT_FALSE(ended(*a) || ended(*b)) << "the first did not wait for the second";
    ASSERT_TRUE(spinUntil([&] { return ended(*a) && ended(*b); }));
}

TEST_F(RealOutput, TheWholeWordReachesTheSoundServer)
{
    const std::string file = kVezir + "/testudo.wma";
    const auto clip = dulbet::decodeSoundFile(file);
    ASSERT_EQ(clip.channels, 1);

    QProcess rec;
    rec.start("parec", {"--raw", "--format=s16le", "--channels=1",
                        "--rate=" + QString::number(clip.sampleRate), "-d", "@DEFAULT_MONITOR@"});
    ASSERT_TRUE(rec.waitForStarted()) << "parec (pulseaudio-utils) is needed";
    QByteArray pcm;
    auto drain = [&] { pcm += rec.readAllStandardOutput(); };
    ASSERT_TRUE(spinUntil([&] { drain(); return !pcm.isEmpty(); })) << "the monitor gives nothing";

    auto dev = sys_.open(file);
    ASSERT_EQ(dev->play(), 0);
    ASSERT_TRUE(spinUntil([&] { drain(); return ended(*dev); }));
    // Then half a second more of the monitor, to be sure the tail is in.
    const qsizetype atEnd = pcm.size();
    ASSERT_TRUE(spinUntil([&] { drain(); return pcm.size() - atEnd >= clip.sampleRate; }));
    rec.terminate();
    rec.waitForFinished();

    const auto *got = reinterpret_cast<const std::int16_t *>(pcm.constData());
    const std::int64_t gotFrames = pcm.size() / 2;
    const int level = 32768 / 20;
    const auto want = loudSpan(clip.samples.data(), clip.frames(), level);
    const auto heard = loudSpan(got, gotFrames, level);
    std::printf("clip %lld frames, loud for %lld; monitor loud for %lld of %lld\n",
                (long long)clip.frames(), (long long)want, (long long)heard, (long long)gotFrames);
    EXPECT_GT(heard, 0) << "silence came out";
    EXPECT_GE(heard, want - clip.sampleRate / 100) << "the word was cut short";
    EXPECT_LE(heard, want + clip.sampleRate / 100) << "more than the word came out";
}

// Each play after the end is heard in full, however often: each play's
// stream is closed after it, and one stream waits, corked, for the next.
TEST_F(RealOutput, EveryClickAfterTheEndReplaysTheWholeWord)
{
    const std::string file = kVezir + "/leono.wma";
    const auto clip = dulbet::decodeSoundFile(file);
    const auto want = loudSpan(clip.samples.data(), clip.frames(), kLevel);
    Monitor mon(clip.sampleRate);
    ASSERT_TRUE(mon.started()) << "parec (pulseaudio-utils) is needed";
    auto dev = sys_.open(file);
    for (int play = 1; play <= 6; ++play) {
        SCOPED_TRACE(testing::Message() << "play " << play);
        mon.pump();
        const auto mark = mon.frames();
        ASSERT_EQ(click(*dev), 0);
        ASSERT_TRUE(spinUntil([&] { return ended(*dev); })) << "stuck at " << dev->position();
        std::int64_t heard = -1;
        ASSERT_TRUE(spinUntil([&] { return (heard = mon.settledLoudSpan(mark, clip.sampleRate, kLevel)) >= 0; }))
            << "nothing heard";
        EXPECT_NEAR(double(heard), double(want), clip.sampleRate / 40.0);
        ASSERT_TRUE(spinUntil([] { return openStreams() == 1; }))
            << "the stream stays open after the end, or none waits for the next play";
    }
}

// Told to get ready, the output reaches the server on a thread of its own and
// keeps a stream waiting, corked, before any play. The first play is heard
// whole through that stream, opening none of its own, and once it is over
// one stream waits again.
TEST_F(RealOutput, GettingReadyKeepsAStreamWaitingForTheFirstPlay)
{
    const std::string file = kVezir + "/muso.wma";
    const auto clip = dulbet::decodeSoundFile(file);
    const auto want = loudSpan(clip.samples.data(), clip.frames(), kLevel);
    auto dev = sys_.open(file);
    ASSERT_TRUE(spinUntil([] { return openStreams() == 0; })) << "a stream is open before any is asked for";
    sys_.getReady();
    ASSERT_TRUE(spinUntil([] { return openStreams() == 1; })) << "no stream waits for the first play";
    Monitor mon(clip.sampleRate);
    ASSERT_TRUE(mon.started());
    const auto mark = mon.frames();
    ASSERT_EQ(click(*dev), 0);
    EXPECT_EQ(openStreams(), 1) << "the first play opened a stream of its own";
    ASSERT_TRUE(spinUntil([&] { return ended(*dev); }));
    std::int64_t heard = -1;
    ASSERT_TRUE(spinUntil([&] { return (heard = mon.settledLoudSpan(mark, clip.sampleRate, kLevel)) >= 0; }));
    EXPECT_NEAR(double(heard), double(want), clip.sampleRate / 40.0);
    ASSERT_TRUE(spinUntil([] { return openStreams() == 1; })) << "no stream waits for the next play";
}

// Clicks while the word sounds neither restart nor cut it: it is heard once, whole.
TEST_F(RealOutput, APlayWhileItSoundsChangesNothing)
{
    const std::string file = kVezir + "/malrapida.wma";
    const auto clip = dulbet::decodeSoundFile(file);
    const auto want = loudSpan(clip.samples.data(), clip.frames(), kLevel);
    Monitor mon(clip.sampleRate);
    ASSERT_TRUE(mon.started());
    auto dev = sys_.open(file);
    const auto mark = mon.frames();
    ASSERT_EQ(click(*dev), 0);
    ASSERT_TRUE(spinUntil([&] { mon.pump(); return loudSpan(mon.at(mark), mon.frames() - mark, kLevel) > 0; }));
    for (int i = 0; i < 3 && !ended(*dev); ++i) {
        const auto before = dev->position();
        ASSERT_EQ(click(*dev), 0);
        EXPECT_GE(dev->position(), before);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(spinUntil([&] { return ended(*dev); }));
    std::int64_t heard = -1;
    ASSERT_TRUE(spinUntil([&] { return (heard = mon.settledLoudSpan(mark, clip.sampleRate, kLevel)) >= 0; }));
    EXPECT_NEAR(double(heard), double(want), clip.sampleRate / 40.0);
}

// Two devices sounding at once are mixed: what comes out carries both words'
// energy, well above either alone.
TEST_F(RealOutput, TwoDevicesSoundTogether)
{
    const auto a = dulbet::decodeSoundFile(kVezir + "/elefanto.wma");
    const auto b = dulbet::decodeSoundFile(kVezir + "/malgranda.wma");
    ASSERT_EQ(a.sampleRate, b.sampleRate);
    Monitor mon(a.sampleRate);
    ASSERT_TRUE(mon.started());
    auto da = sys_.open(kVezir + "/elefanto.wma");
    auto db = sys_.open(kVezir + "/malgranda.wma");
    const auto mark = mon.frames();
    ASSERT_EQ(click(*da), 0);
    ASSERT_EQ(click(*db), 0);
    ASSERT_TRUE(spinUntil([&] { return da->position() > 0 && db->position() > 0; }));
    EXPECT_FALSE(ended(*da)) << "the first word was over before the second began";
    ASSERT_TRUE(spinUntil([&] { return ended(*da) && ended(*db); }));
    ASSERT_TRUE(spinUntil([&] { return mon.settledLoudSpan(mark, a.sampleRate, kLevel) >= 0; }));
    const double heard = mon.energy(mark), ea = energy(a), eb = energy(b);
    std::printf("energy heard %.3g, first word %.3g, second %.3g\n", heard, ea, eb);
    EXPECT_GT(heard, 1.5 * std::max(ea, eb));
    EXPECT_LT(heard, 1.5 * (ea + eb));
}

// With no server, play refuses at once, whether or not the output was told to
// get ready first (which finds no server either, and is not waited for).
class NoServer : public testing::TestWithParam<bool> {};

TEST_P(NoServer, PlayRefusesAtOnceAndTheClipStaysPut)
{
    if (!gNoServerExpected)
        GTEST_SKIP() << "needs --no-server-expected and a PULSE_SERVER that is not there";
    const std::string file = kVezir + "/leono.wma";
    dulbet::QtSoundSystem sys(DULBET_DECODER, {file});
    auto dev = sys.open(file);
    if (GetParam())
        sys.getReady();
    EXPECT_EQ(dev->play(), dulbet::kPlayNoOutputDevice);
    EXPECT_EQ(dev->position(), 0);
    EXPECT_EQ(dev->play(), dulbet::kPlayNoOutputDevice) << "a refused play leaves it ready to try again";
}

INSTANTIATE_TEST_SUITE_P(GotReadyOrNot, NoServer, testing::Bool());

// The server goes away while a word sounds: the device notices, refuses to
// play while there is no server, and plays again once it is back; whether
// the output got ready ahead (and lost the stream it kept waiting with the
// server) or not.
class ServerGone : public testing::TestWithParam<bool> {};

TEST_P(ServerGone, TheFirstPlayAfterTheServerIsBackIsHeard)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrivateServer server(dir.path());
    ASSERT_TRUE(server.start()) << "pulseaudio would not start";
    qputenv("PULSE_SERVER", server.address().toUtf8());

    const std::string file = kVezir + "/malrapida.wma";
    const auto rate = dulbet::decodeSoundFile(file).sampleRate;
    dulbet::QtSoundSystem sys(DULBET_DECODER, {file});
    auto dev = sys.open(file);
    if (GetParam()) {
        sys.getReady();
        ASSERT_TRUE(spinUntil([&] { return openStreamsOn(server.address()) == 1; }))
            << "no stream waits for the first play";
    }
    {
        Monitor mon(rate);
        ASSERT_TRUE(mon.started());
        ASSERT_EQ(click(*dev), 0);
        ASSERT_TRUE(spinUntil([&] { mon.pump(); return loudSpan(mon.at(0), mon.frames(), kLevel) > 0; }));
        server.stop();
    }
    ASSERT_TRUE(spinUntil([&] { return ended(*dev) || dev->play() == dulbet::kPlayNoOutputDevice; }))
        << "the device goes on playing with no server";

    ASSERT_TRUE(server.start()) << "pulseaudio would not start again";
    Monitor mon(rate);
    ASSERT_TRUE(mon.started());
    const auto mark = mon.frames();
    ASSERT_EQ(click(*dev), 0);
    ASSERT_TRUE(spinUntil([&] { mon.pump(); return loudSpan(mon.at(mark), mon.frames() - mark, kLevel) > 0; }))
        << "nothing heard after the server came back";
    ASSERT_TRUE(spinUntil([&] { return ended(*dev); }));
}

INSTANTIATE_TEST_SUITE_P(GotReadyOrNot, ServerGone, testing::Bool());

// A device belongs to the thread that made it (output.h); the sanitized tree,
// where assertions are compiled in, stops a program that breaks that rule.
TEST(DeviceOwner, ADeviceTouchedFromAnotherThreadStopsTheProgram)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this tree";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto clip = std::make_shared<dulbet::DecodedClip>();
    clip->sampleRate = 8000;
    clip->channels = 1;
    clip->samples.assign(800, 0);
    const auto device = dulbet::makeOutputDevice(std::make_shared<dulbet::SoundOutput>(), clip);
    EXPECT_DEATH(std::thread([&] { device->seekToStart(); }).join(), "Assertion .*owner_");
    EXPECT_EQ(device->position(), 0) << "on its own thread it goes on";
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-server-expected") == 0)
            gNoServerExpected = true;
    // Every device, and with the last of them the connection to the server,
    // is gone before the application object: the order the program has too.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
