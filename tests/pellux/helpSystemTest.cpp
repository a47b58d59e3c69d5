#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include "pellux/helpSystem.h"
#include "tests/pellux/modelFixture.h"
#include "tests/support/browserCatcher.h"
#include "tests/support/testPaths.h"

// Help opens in the browser without the optional help library: the start page with the topic,
// or a page of the help folder.
namespace {

using vtest::BrowserCatcher;

class HelpSystemTest : public vtest::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        ASSERT_TRUE(base.isValid());
        browser = std::make_unique<BrowserCatcher>();
    }
    void TearDown() override {
        browser.reset();
        QtAppTest::TearDown();
    }
    QString helpFile(const QString& name) const { return base.path() + "/Help/" + name; }

    QTemporaryDir base;
    std::unique_ptr<BrowserCatcher> browser;
};

TEST_F(HelpSystemTest, TopicOpensTheStartPageWithContextAndTopic) {
    HelpSystem help(nullptr, base.path(), "Vorlix 7.5 & more");
    EXPECT_FALSE(help.hasLibrary());
    help.showTopic("Black Mist");
    ASSERT_EQ(browser->opened.size(), 1);
    const QUrl url = browser->opened[0];
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), helpFile("index.html"));
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, "context");
    EXPECT_EQ(items[0].second, "Vorlix 7.5 & more");
    EXPECT_EQ(items[1].first, "topic");
    EXPECT_EQ(items[1].second, "Black Mist");
    // As the browser receives it: encoded, so the "&" of the context does not split it.
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
              "context=Vorlix%207.5%20%26%20more&topic=Black%20Mist");
}

TEST_F(HelpSystemTest, TopicTextIsTakenAsItIs) {
    HelpSystem help(nullptr, base.path(), "c");
    for (const QString topic : {"a=b", "x#y", "50%", "a+b", "über"}) {
        browser->opened.clear();
        help.showTopic(topic);
        ASSERT_EQ(browser->opened.size(), 1);
        EXPECT_EQ(QUrlQuery(browser->opened[0]).queryItemValue("topic", QUrl::FullyDecoded), topic)
            << topic.toStdString();
    }
}

TEST_F(HelpSystemTest, EmptyTopicOpensTheStartPageWithoutQuery) {
    HelpSystem help(nullptr, base.path(), "context");
    help.showTopic(QString());
    ASSERT_EQ(browser->opened.size(), 1);
    EXPECT_EQ(browser->opened[0], QUrl::fromLocalFile(helpFile("index.html")));
    EXPECT_FALSE(browser->opened[0].hasQuery());
}

TEST_F(HelpSystemTest, PageOpensInTheHelpFolder) {
    HelpSystem help(nullptr, base.path() + "/", "context");
    help.showPage("blur.html");
    ASSERT_EQ(browser->opened.size(), 1);
    EXPECT_EQ(browser->opened[0], QUrl::fromLocalFile(helpFile("blur.html")));
}

TEST_F(HelpSystemTest, CurrentInstanceLivesWithTheHelpSystem) {
    EXPECT_EQ(HelpSystem::instance(), nullptr);
    {
        QObject owner;
        auto* help = new HelpSystem(&owner, base.path(), "context");
        EXPECT_EQ(HelpSystem::instance(), help);
    }
    EXPECT_EQ(HelpSystem::instance(), nullptr);
}

// With the help library in the data folder, topics go to it, pages still to the browser, and
// the library is started with the help folder and shut down with the help system.
class HelpLibraryTest : public HelpSystemTest {
protected:
    void SetUp() override {
        HelpSystemTest::SetUp();
        QDir().mkpath(base.path() + "/data/lib");
        ASSERT_TRUE(QFile::copy(VORLIX_TEST_HELP_LIBRARY, libraryPath()));
        // Held open here as well, so that its record outlives the help system's unloading.
        handle = dlopen(libraryPath().toLocal8Bit().constData(), RTLD_NOW);
        ASSERT_TRUE(handle) << dlerror();
        logOf = reinterpret_cast<const char* (*)()>(dlsym(handle, "helpLibraryLog"));
        auto clear = reinterpret_cast<void (*)()>(dlsym(handle, "helpLibraryClear"));
        ASSERT_TRUE(logOf && clear);
        clear();
    }
    void TearDown() override {
        if (handle) dlclose(handle);
        HelpSystemTest::TearDown();
    }
    QString libraryPath() const { return base.path() + "/data/lib/wwh4api.dll"; }
    QStringList calls() const {
        return QString::fromLocal8Bit(logOf()).split('\n', Qt::SkipEmptyParts);
    }

    void* handle = nullptr;
    const char* (*logOf)() = nullptr;
};

TEST_F(HelpLibraryTest, TopicsGoToTheLibraryPagesToTheBrowser) {
    {
        HelpSystem help(nullptr, base.path(), "Vorlix");
        EXPECT_TRUE(help.hasLibrary());
        help.showTopic("Black Mist");
        help.showPage("blur.html");
        EXPECT_EQ(browser->opened, QList<QUrl>{QUrl::fromLocalFile(helpFile("blur.html"))});
    }
    EXPECT_EQ(calls(),
              (QStringList{"startup " + QUrl::fromLocalFile(base.path() + "/Help").toString(),
                           "display Vorlix|Black Mist", "shutdown"}));
    // A later run without the library uses the browser again.
    QFile::remove(libraryPath());
    HelpSystem later(nullptr, base.path(), "Vorlix");
    EXPECT_FALSE(later.hasLibrary());
    later.showTopic("Black Mist");
    EXPECT_EQ(browser->opened.size(), 2);
    EXPECT_EQ(calls().size(), 3);
}

TEST_F(HelpSystemTest, HelpLibraryThatDoesNotLoadIsNoError) {
    QDir().mkpath(base.path() + "/data/lib");
    QFile junk(base.path() + "/data/lib/wwh4api.dll");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    HelpSystem help(nullptr, base.path(), "Vorlix");
    EXPECT_FALSE(help.hasLibrary());
    help.showTopic("Blur");
    EXPECT_EQ(browser->opened.size(), 1);
}

// The help page that ships: its topic sections name the help topics of shipped filters (or one
// of its general topics), so that a link from the window lands on the right section.
TEST(ShippedHelpTest, TopicSectionsNameShippedTopics) {
    QFile page(QString(VORLIX_BUILT_DATA_DIR) + "/../Help/index.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QFile catalogue(QString(VORLIX_BUILT_DATA_DIR) + "/filters.xml");
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&catalogue));
    QStringList topics{"working", "presets"};
    for (QDomElement f = doc.documentElement().firstChildElement("filter"); !f.isNull();
         f = f.nextSiblingElement("filter"))
        topics << f.attribute("help");
    const QRegularExpression section(R"re(<section class="topic" id="([^"]*)")re");
    int sections = 0;
    for (auto it = section.globalMatch(html); it.hasNext(); ++sections) {
        const QString id = it.next().captured(1);
        EXPECT_TRUE(topics.contains(id)) << "no filter has the help topic " << id.toStdString();
    }
    EXPECT_GE(sections, 4);
}

}  // namespace
