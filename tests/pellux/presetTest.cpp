#include <gtest/gtest.h>

#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <functional>
#include <memory>

#include "pellux/filter.h"
#include "pellux/preset.h"
#include "tests/pellux/testGlobals.h"

namespace {

TEST(Preset, KeyTextListsValuesInIdOrder) {
    PresetPtr p(new Preset("Mine", "BlackMist", "Black Mist"));
    p->setValue("BlackMist.b", 2);
    p->setValue("BlackMist.a", 1);
    EXPECT_EQ(p->keyText(), "BlackMist:BlackMist.a=1,BlackMist.b=2,");
    EXPECT_EQ(PresetPtr(new Preset("BlackMist", ""))->keyText(), "BlackMist:");
    // Setting a value drops the cached text.
    p->setValue("BlackMist.c", QPointF(0.25, -0.5));
    EXPECT_EQ(p->keyText(), "BlackMist:BlackMist.a=1,BlackMist.b=2,BlackMist.c=(0.25,-0.5),");
    p->setValue("BlackMist.a", 1.5);
    EXPECT_EQ(p->keyText(), "BlackMist:BlackMist.a=1.5,BlackMist.b=2,BlackMist.c=(0.25,-0.5),");
}

TEST(Preset, SameValuesCompareByTextIgnoringNames) {
    const auto make = [](const char* name, const char* effect, QVariant a, QVariant point) {
        PresetPtr p(new Preset(name, effect, QString(name) + " filter"));
        p->setValue("E.a", a);
        p->setValue("E.p", point);
        return p;
    };
    const PresetPtr base = make("One", "E", 1, QPointF(0.1, 0.2));
    EXPECT_TRUE(base->hasSameValues(*make("Two", "E", 1.0, QPointF(0.1, 0.2))));
    EXPECT_TRUE(base->hasSameValues(*make("Two", "E", QString("1"), QString("(0.1,0.2)"))));
    EXPECT_FALSE(base->hasSameValues(*make("One", "F", 1, QPointF(0.1, 0.2))));
    // Presets that differ only in a point are different presets.
    EXPECT_FALSE(base->hasSameValues(*make("One", "E", 1, QPointF(0.1, 0.3))));
    EXPECT_FALSE(base->hasSameValues(*make("One", "E", 1, QColor(Qt::red))));
}

class DragData : public ::testing::Test {
protected:
    TestGlobals globals;  // the short name of the mime type
};

// The values a preset can carry, one of each type.
PresetPtr fullPreset() {
    PresetPtr p(new Preset("Warm glow", "BlackMist", "Black Mist"));
    p->setValue("BlackMist.amount", 42.5);
    p->setValue("BlackMist.count", 3);
    p->setValue("BlackMist.on", true);
    p->setValue("BlackMist.view", QString("Selection"));
    p->setValue("BlackMist.color", QColor(10, 20, 30));
    p->setValue("BlackMist.center", QPointF(0.25, -0.125));
    p->setValue("BlackMist.curve", QByteArray("\x01\x02\x00\x03", 4));
    return p;
}

TEST_F(DragData, RoundTripsEveryValueType) {
    EXPECT_EQ(Preset::mimeType(), "application/zqv.preset");
    const PresetPtr p = fullPreset();
    std::unique_ptr<QMimeData> data(p->toMimeData());
    EXPECT_EQ(data->formats(), QStringList{"application/zqv.preset"});
    const PresetPtr back = Preset::fromMimeData(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "Warm glow");
    EXPECT_EQ(back->effectId(), "BlackMist");
    EXPECT_EQ(back->filterName(), "Black Mist");
    EXPECT_EQ(back->values(), p->values());
    EXPECT_TRUE(back->hasSameValues(*p));
}

QByteArray streamOf(const std::function<void(QDataStream&)>& write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_2);
    write(out);
    return bytes;
}

TEST_F(DragData, KeepsTheFormatOfEarlierVersions) {
    PresetPtr empty(new Preset("N", "E", QString()));
    std::unique_ptr<QMimeData> data(empty->toMimeData());
    // Three strings and nothing else: big-endian byte length, UTF-16 code units; null string
    // as 0xffffffff.
    EXPECT_EQ(data->data(Preset::mimeType()).toHex(), QByteArray("00000002004e"
                                                                 "000000020045"
                                                                 "ffffffff"));

    PresetPtr one(new Preset("", "E", ""));
    one->setValue("i", 0.5);
    one->setValue("p", QPointF(1, 2));
    one->setValue("c", QColor(255, 0, 0));
    std::unique_ptr<QMimeData> values(one->toMimeData());
    const QByteArray hex = values->data(Preset::mimeType()).toHex();
    // A double is type 6, a not-null byte and 8 IEEE bytes; a point type 26 and two doubles;
    // a colour type 67.
    EXPECT_TRUE(
        hex.contains("000000020069"
                     "00000006"
                     "00"
                     "3fe0000000000000"))
        << hex.data();
    EXPECT_TRUE(
        hex.contains("000000020070"
                     "0000001a"
                     "00"
                     "3ff0000000000000"
                     "4000000000000000"))
        << hex.data();
    EXPECT_TRUE(
        hex.contains("000000020063"
                     "00000043"
                     "00"))
        << hex.data();
}

TEST_F(DragData, DamagedDataGivesNoPreset) {
    const QByteArray good = [] {
        std::unique_ptr<QMimeData> d(fullPreset()->toMimeData());
        return d->data(Preset::mimeType());
    }();
    const QByteArray damaged[] = {
        QByteArray(),
        good.left(7),                // inside the first string
        good.left(good.size() - 3),  // inside the last value
        streamOf([](QDataStream& s) {
            s << QString("n") << QString("E") << QString("F") << QString("E.a");
        }),  // an id without its value
        streamOf([](QDataStream& s) {
            s << QString("n") << QString("E") << QString("F") << QString("E.a");
            s << quint32(0x7fff) << quint8(0);  // a type that does not exist
        }),
        streamOf([](QDataStream& s) {
            s << quint32(0x7ffffff0);  // a string far longer than the data
        }),
        streamOf([](QDataStream& s) {
            s << quint32(3) << quint8('a') << quint8('b') << quint8('c');  // odd byte length
        }),
        streamOf([](QDataStream& s) {
            s << QString("n") << QString("E") << QString("F") << QString("E.c");
            s << quint32(67) << qint8(0) << qint8(9);  // a colour of a kind QColor does not know
            for (int i = 0; i < 5; ++i) s << quint16(0);
        }),
    };
    for (const QByteArray& bytes : damaged) {
        QMimeData data;
        data.setData(Preset::mimeType(), bytes);
        EXPECT_FALSE(Preset::fromMimeData(data)) << bytes.toHex().toStdString();
    }
    QMimeData other;
    other.setData("text/plain", good);
    EXPECT_FALSE(Preset::fromMimeData(other));
}

TEST_F(DragData, ValuesOfTypesNoPresetCarriesAreRefusedUnread) {
    // A drop may come from any program. Nested lists are read by recursion, one level per nine
    // bytes: a megabyte of them exhausts the stack. No preset carries lists, maps or types named
    // by text, so they are refused before they are read.
    const struct {
        const char* what;
        quint32 type;  // the type number of the stream format
        std::function<void(QDataStream&)> payload;
    } cases[] = {
        {"variant lists nested 200000 deep", 9,
         [](QDataStream& s) {
             s << quint32(1);
             for (int i = 1; i < 200000; ++i) s << quint32(9) << qint8(0) << quint32(1);
             s << quint32(2) << qint8(0) << qint32(7);
         }},
        {"string list", 11,
         [](QDataStream& s) {
             s << QStringList{"a", "b"};
         }},
        {"string list named by its type name", 127,
         [](QDataStream& s) { s << "QStringList" << QStringList{"a"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = streamOf([&](QDataStream& s) {
            s << QString("n") << QString("E") << QString("F") << QString("E.a") << c.type
              << qint8(0);
            c.payload(s);
        });
        QMimeData data;
        data.setData(Preset::mimeType(), bytes);
        EXPECT_FALSE(Preset::fromMimeData(data));
    }
}

TEST(Filter, HelpTopicAndDefaultPreset) {
    FilterPtr f(new Filter("Black Mist", "Mist", "BlackMist"));
    EXPECT_EQ(f->helpTopic(), "black_mist");
    f->setHelp("mist_topic");
    EXPECT_EQ(f->helpTopic(), "mist_topic");

    const PresetPtr made = f->defaultPreset();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "Black Mist");
    EXPECT_EQ(made->effectId(), "BlackMist");
    EXPECT_EQ(made->filterName(), "Black Mist");
    EXPECT_TRUE(made->values().isEmpty());
    EXPECT_EQ(f->defaultPreset(), made);
    EXPECT_TRUE(f->presets().isEmpty());
}

TEST(Filter, PresetListAndDefault) {
    FilterPtr f(new Filter("Fog", "Lens", "Fog"));
    PresetPtr a(new Preset("A", "Fog", "Fog")), b(new Preset("Fog", "Fog")),
        c(new Preset("C", "Fog", "Fog"));
    f->addPreset(a, false);
    EXPECT_EQ(f->defaultPreset(), a);  // the first added becomes the default
    f->addPreset(b, true);
    EXPECT_EQ(f->defaultPreset(), b);
    EXPECT_EQ(b->name(), "Fog");  // an unnamed default takes the filter's name
    f->addPreset(c, false);
    EXPECT_EQ(f->presets(), (QList<PresetPtr>{a, b, c}));
    f->removePreset(c);
    EXPECT_EQ(f->defaultPreset(), b);  // removing another preset leaves the default alone
    f->addPreset(c, false);
    f->removePreset(b);
    EXPECT_EQ(f->presets(), (QList<PresetPtr>{a, c}));
    EXPECT_EQ(f->defaultPreset(), a);  // a deleted default is not applied any more: the first is
    f->removePreset(PresetPtr(new Preset("A", "Fog", "Fog")));  // another object: nothing
    EXPECT_EQ(f->presets().size(), 2);
    f->addPreset(PresetPtr(), true);
    EXPECT_EQ(f->presets().size(), 2);

    f->removePreset(a);
    f->removePreset(c);
    const PresetPtr plain = f->defaultPreset();  // none left: a plain one named after the filter
    EXPECT_NE(plain, c);
    EXPECT_EQ(plain->name(), "Fog");
    EXPECT_TRUE(plain->values().isEmpty());
}

}  // namespace
