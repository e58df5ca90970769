/*
 * Checks what is built into the program: the interface sounds and the pictures. The sound tests
 * fetch a wave image by name, parse it and compare its format and sample count, then play sounds
 * through the recording player and through a real WavePlayer. The picture test walks the weapon
 * classes, puts each class's tab key behind a prefix and checks the size and content of the
 * picture that comes back. Unknown names must give an empty result in both stores.
 */
#include "ui_support.h"

#include "catalogue/catalogue.h"
#include "support/tree.h"
#include "ui/look.h"
#include "ui/picture_store.h"
#include "ui/sounds.h"
#include "ui/wave_player.h"

#include <QElapsedTimer>
#include <QImage>

using namespace kt;
using namespace kt::ui;
using kt::test::WindowTest;

namespace {

TEST(InterfaceSounds, AreEmbeddedInTheirFormat)
{
    // The two sizes differ by 101, 101 and 45 bytes, so the sample count has to come from the
    // wave's own data, not from taking one fixed header length off the resource.
    const struct {
        QString name;
        int resourceSize, sampleBytes;
    } sounds[] = {
        {kSwitchSound, 1408, 1307},
        {kPumpSound, 13012, 12911},
        {kBangSound, 41132, 41087},
    };
    for (const auto &s : sounds) {
        const QByteArray image = readWaveResource(s.name);
        EXPECT_EQ(image.size(), s.resourceSize) << s.name.toStdString();
        WaveData w;
        ASSERT_TRUE(parseWave(image, &w)) << s.name.toStdString();
        EXPECT_EQ(w.formatTag, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.sampleRate, 22050);
        EXPECT_EQ(w.bitsPerSample, 8);
        EXPECT_EQ(w.samples.size(), s.sampleBytes);
        // Not silence: the samples swing well away from the middle line.
        int peak = 0;
        // Eight-bit wave samples are unsigned with silence at 128. Without the quint8 cast, a byte
        // of 200 could read as -56 and count as a swing of 184 instead of 72.
        for (char c : w.samples)
            peak = std::max(peak, std::abs(int(quint8(c)) - 128));
        EXPECT_GT(peak, 60) << s.name.toStdString();
    }
    EXPECT_TRUE(readWaveResource("NO_SUCH_SOUND").isEmpty());
}

TEST(InterfaceSounds, ParserRefusesWhatIsNoWave)
{
    WaveData w;
    EXPECT_FALSE(parseWave({}, &w));
    EXPECT_FALSE(parseWave("RIFF\x04\0\0\0WAVE", &w));  // no format, no data
    QByteArray image = readWaveResource(kSwitchSound);
    EXPECT_FALSE(parseWave(image.left(30), &w));         // cut before the data
    // Byte 8 is the first letter of the WAVE mark, after RIFF and a four-byte length. The rest
    // stays intact, so this mark alone must cause the refusal.
    image[8] = 'X';
    EXPECT_FALSE(parseWave(image, &w));
}

class SoundsTest : public WindowTest {};

TEST_F(SoundsTest, PlayResourceSoundPlaysTheWholeImage)
{
    PlayResourceSound(kPumpSound);
    PlayResourceSound(kBangSound);
    ASSERT_EQ(player.images.size(), 2);
    EXPECT_EQ(player.images[0], readWaveResource(kPumpSound));
    EXPECT_EQ(player.images[1], readWaveResource(kBangSound));
}

TEST_F(SoundsTest, RealPlayerCopesWithoutAudioOrFiles)
{
    // Whatever the machine offers, none of this may fail or wait for a sound to end: a
    // five-second sound and the broken ones all return long before it could be heard out.
    WavePlayer real;
    QElapsedTimer clock;
    clock.start();
    // 5 * 22050 samples last five seconds at 22050 samples a second, the same span as the limit on
    // the clock below.
    real.playMemory(tree::makeWave(5 * 22050));
    real.playMemory(QByteArray("not a wave"));
    real.playFile("/no/such/folder/fire.wav");
    real.playMemory(readWaveResource(kSwitchSound));
    real.stop();
    real.stop();
    EXPECT_LT(clock.elapsed(), 5000) << "a call waited for the sound";
}

QImage imageOf(const QString &name) { return PictureStore::picture(name).toImage(); }

int orangePixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Nearly transparent pixels are left out; each test that holds adds 1.
            n += c.alpha() > 100 && c.red() > 200 && c.green() > 90 && c.green() < 190 && c.blue() < 80;
        }
    return n;
}

TEST(PictureStore, HoldsEveryPictureAtItsSize)
{
    PictureStore store;
    EXPECT_EQ(store.objectName(), "container");
    EXPECT_EQ(store.windowTitle(), "Graphics Container Form (non visible)");
    EXPECT_EQ(PictureStore::names().size(), 45);
    const QSize tab(tw(1920), tw(1260)), headline(tw(5760), tw(480)), side(tw(2790), tw(7230));
    for (const WeaponClass &c : classes()) {
        EXPECT_EQ(PictureStore::picture("n_" + c.tabKey).size(), tab);
        EXPECT_EQ(PictureStore::picture("a_" + c.tabKey).size(), tab);
        EXPECT_EQ(PictureStore::picture("hl_" + c.tabKey).size(), headline);
        EXPECT_EQ(PictureStore::picture("l33t_" + c.tabKey).size(), side);
        // The lit tab glows orange; the normal one has next to none.
        EXPECT_GT(orangePixels(imageOf("a_" + c.tabKey)), 4 * orangePixels(imageOf("n_" + c.tabKey)) + 200)
            << c.tabKey.toStdString();
        // Compares each tab with the next class, the last one wrapping round to the first, to
        // catch two neighbours sharing a picture.
        EXPECT_NE(imageOf("n_" + c.tabKey), imageOf("n_" + classes()[(c.index + 1) % 10].tabKey));
    }
    for (const QString &name : PictureStore::names())
        EXPECT_FALSE(PictureStore::picture(name).isNull()) << name.toStdString();
    EXPECT_TRUE(PictureStore::picture("n_nothing").isNull());
    EXPECT_TRUE(PictureStore::picture("nothing").isNull());
    // The same picture object every time: the main window compares by it.
    EXPECT_EQ(PictureStore::picture("a_m4").cacheKey(), PictureStore::picture("a_m4").cacheKey());
}

}  // namespace
