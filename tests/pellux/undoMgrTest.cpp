/*
 * Tests UndoMgr with ScriptCommands whose behaviour comes from flag letters; each logs "+name"
 * when done and "-name" when undone into one shared list. A small script language drives a table
 * of scenarios. Each scenario is checked for the final undo and redo stacks, the logged actions,
 * the number of changed signals, modifiedCount, and the current undo and redo commands. Separate
 * tests cover the fifty-entry limit, undoing to a target, command lifetime and the singleton
 * instance.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "pellux/commandGroup.h"
#include "pellux/undoMgr.h"

// The undo history, driven by scripted commands that log what they do.
namespace {

// A function-local static shared by all tests, so each test that reads it clears it first.
QStringList& actions() {
    static QStringList log;
    return log;
}

// A command named by its text. Flags after a "/": t transparent, n cannot be undone, i invalid,
// d does not modify the document, m absorbs a following command that also has m.
class ScriptCommand : public Command {
public:
    ScriptCommand(const std::string& name, const std::string& flags)
        : name_(QString::fromStdString(name)), flags_(flags) {}

    QString text() const override { return name_; }
    // execute runs redo, which is why a freshly executed command logs "+name".
    void redo() override { actions() << "+" + name_; }
    void undo() override { actions() << "-" + name_; }
    bool isValid() const override { return !has('i'); }
    bool modifiesDocument() const override { return !has('d'); }
    bool isUndoable() const override { return !has('n'); }
    bool isTransparent() const override { return has('t'); }
    // Both commands must be ScriptCommands carrying m. The names then join, so "A/m B/m" yields
    // one command "A+B", whose undo logs "-A+B".
    bool mergeWith(const CommandPtr& next) override {
        const auto* other = dynamic_cast<const ScriptCommand*>(next.get());
        if (!has('m') || !other || !other->has('m')) return false;
        name_ += "+" + other->name_;
        return true;
    }

private:
    // A flag counts wherever it appears after the slash.
    bool has(char flag) const { return flags_.find(flag) != std::string::npos; }
    QString name_;
    std::string flags_;
};

// Without a slash, substr(0, npos) takes the whole spec and the flags are empty. For example,
// "V/t" gives name "V" with flags "t", and "C8" gives "C8" with none.
CommandPtr command(const std::string& spec) {
    const size_t slash = spec.find('/');
    return CommandPtr(new ScriptCommand(spec.substr(0, slash),
                                        slash == std::string::npos ? "" : spec.substr(slash + 1)));
}

// Oldest first, joined with commas; an empty stack gives "".
std::string texts(const std::vector<CommandPtr>& stack) {
    QStringList out;
    for (const CommandPtr& c : stack) out << c->text();
    return out.join(',').toStdString();
}

std::string joined(const QStringList& items) {
    return items.join(' ').toStdString();
}

// Runs a script of whitespace-separated steps: "A/flags" executes a command, "[G" begins a
// group G, "]" ends one, "<" undoes, ">" redoes, "~" discards the open group, "0" clears.
void run(UndoMgr& undo, const std::string& script) {
    // Steps are split on single spaces, and doubled spaces give empty steps, which are skipped.
    // pos = end + 1 steps past the separator, or past the end of the string, which ends the loop.
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find(' ', pos);
        if (end == std::string::npos) end = script.size();
        const std::string step = script.substr(pos, end - pos);
        pos = end + 1;
        if (step.empty()) continue;
        // The "[" prefix is tested first, and any step matching no symbol becomes a command, so
        // "[Outer" opens group "Outer".
        if (step[0] == '[')
            undo.beginGroup(QString::fromStdString(step.substr(1)));
        else if (step == "]")
            undo.endGroup();
        else if (step == "<")
            undo.undo();
        else if (step == ">")
            undo.redo();
        else if (step == "~")
            undo.discardGroup();
        else if (step == "0")
            undo.clear();
        else
            undo.execute(command(step));
    }
}

struct Scenario {
    const char* name;
    const char* script;
    const char* undoStack;  // texts, oldest first
    const char* redoStack;
    const char* performed;  // what the commands did, in order
    // changedSignals counts UndoMgr::changed emissions; modified is the expected modifiedCount.
    int changedSignals;
    int modified;
    const char* undoCommand;  // "" for none
    const char* redoCommand;
};

// Worked example, "A B < C": A and B are executed, the undo moves B to the redo stack, and C
// empties it. The undo stack ends as A,C and the log reads "+A +B -B +C". There are four signals,
// and modifiedCount is 2.
const Scenario kScenarios[] = {
    {"plain commands record in order", "A B", "A,B", "", "+A +B", 2, 2, "B", ""},
    {"undo then redo", "A B < >", "A,B", "", "+A +B -B +B", 4, 2, "B", ""},
    {"undo twice", "A B < <", "", "B,A", "+A +B -B -A", 4, 0, "", "A"},
    {"a new command empties the redo stack", "A B < C", "A,C", "", "+A +B -B +C", 4, 2, "C", ""},
    {"invalid command: nothing done, nothing sent", "A X/i", "A", "", "+A", 1, 1, "A", ""},
    {"merging commands make one step", "A/m B/m", "A+B", "", "+A +B", 2, 2, "A+B", ""},
    // Each execute counts; the merged step is one command when it is undone.
    {"one undo reverts a merged step", "A/m B/m <", "", "A+B", "+A +B -A+B", 3, 1, "", "A+B"},
    {"only mergeable neighbours merge", "A/m B C/m", "A,B,C", "", "+A +B +C", 3, 3, "C", ""},
    {"transparent on top is undone with the command below", "A V/t <", "", "V,A", "+A +V -V -A", 3,
     0, "", "A"},
    {"transparent undone with its command stays on the redo stack", "A V/t < >", "A", "V",
     "+A +V -V -A +A", 4, 1, "A", ""},
    {"undo command skips transparent ones", "A V/t", "A,V", "", "+A +V", 2, 2, "A", ""},
    {"only transparent commands: nothing to undo", "V/t", "V", "", "+V", 1, 1, "", ""},
    {"redo steps over transparent ones to the next", "A V/t B < < > >", "A,V,B", "",
     "+A +V +B -B -V -A +A +V +B", 7, 3, "B", ""},
    {"not undoable: performs and erases the history", "A B < N/n", "", "", "+A +B -B +N", 4, 2, "",
     ""},
    {"not modifying: not counted", "A D/d", "A,D", "", "+A +D", 2, 1, "D", ""},
    {"group: one step named by the outer group", "[Outer [Inner A B ] C ]", "Outer", "", "+A +B +C",
     1, 3, "Outer", ""},
    {"group undo reverts in reverse order", "[G A B C ] <", "", "G", "+A +B +C -C -B -A", 2, 0, "",
     "G"},
    {"group redo repeats in order", "[G A B ] < >", "G", "", "+A +B -B -A +A +B", 3, 2, "G", ""},
    {"group with a command that cannot be undone erases the history", "A [G B N/n ]", "", "",
     "+A +B +N", 2, 3, "", ""},
    {"empty group is dropped but still signals", "A [G ]", "A", "", "+A", 2, 1, "A", ""},
    {"merging inside a group", "[G A/m B/m ] <", "", "G", "+A +B -A+B", 2, 0, "", "G"},
    {"beginning a group empties the redo stack", "A < [G ]", "", "", "+A -A", 3, 0, "", ""},
    {"discarded group records nothing, commands stay done", "A [G B ~ C", "A,C", "", "+A +B +C", 2,
     3, "C", ""},
    {"unmatched end is ignored", "] A ] B", "A,B", "", "+A +B", 2, 2, "B", ""},
    {"clear empties both stacks and signals", "A B < 0", "", "", "+A +B -B", 4, 0, "", ""},
    {"undo on an empty stack only signals", "<", "", "", "", 1, 0, "", ""},
};

class UndoScenarioTest : public ::testing::TestWithParam<Scenario> {};

// A fresh manager per scenario; the action log is shared, so it is cleared here.
TEST_P(UndoScenarioTest, StacksActionsAndSignals) {
    const Scenario& s = GetParam();
    actions().clear();
    UndoMgr undo;
    int changed = 0;
    QObject::connect(&undo, &UndoMgr::changed, [&] { ++changed; });
    run(undo, s.script);
    EXPECT_EQ(texts(undo.undoStack()), s.undoStack);
    EXPECT_EQ(texts(undo.redoStack()), s.redoStack);
    EXPECT_EQ(joined(actions()), s.performed);
    EXPECT_EQ(changed, s.changedSignals);
    EXPECT_EQ(undo.modifiedCount(), s.modified);
    const CommandPtr u = undo.undoCommand(), r = undo.redoCommand();
    EXPECT_EQ(u ? u->text().toStdString() : "", s.undoCommand);
    EXPECT_EQ(r ? r->text().toStdString() : "", s.redoCommand);
}

// Scenario names become test names by turning every character other than a letter or digit into
// '_'.
INSTANTIATE_TEST_SUITE_P(Scenarios, UndoScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Half-open range: numbered(10, 60) is "C10" through "C59".
std::string numbered(int from, int to) {
    QStringList out;
    for (int i = from; i < to; ++i) out << QString("C%1").arg(i);
    return out.join(',').toStdString();
}

CommandPtr numberedCommand(const char* prefix, int i) {
    return command(QString("%1%2").arg(prefix).arg(i).toStdString());
}

// Sixty executes keep C10 to C59. Undoing sixty times moves only those fifty to the redo stack,
// and C10, the last one undone, ends at its back.
TEST(UndoLimitTest, SixtyCommandsKeepTheFiftyMostRecent) {
    UndoMgr undo;
    for (int i = 0; i < 60; ++i) undo.execute(numberedCommand("C", i));
    EXPECT_EQ(texts(undo.undoStack()), numbered(10, 60));
    // Undo all: the oldest ten are gone for good.
    for (int i = 0; i < 60; ++i) undo.undo();
    EXPECT_EQ(undo.redoStack().size(), 50u);
    EXPECT_EQ(undo.redoStack().back()->text(), "C10");
}

// The group is one entry, the fifty-first, so trimming drops only C0.
TEST(UndoLimitTest, GroupsCountAsOneEntryAndAreTrimmedToo) {
    UndoMgr undo;
    for (int i = 0; i < 50; ++i) undo.execute(numberedCommand("C", i));
    undo.beginGroup("G");
    for (int i = 0; i < 5; ++i) undo.execute(numberedCommand("g", i));
    undo.endGroup();
    ASSERT_EQ(undo.undoStack().size(), 50u);
    EXPECT_EQ(undo.undoStack().front()->text(), "C1");
    EXPECT_EQ(undo.undoStack().back()->text(), "G");
}

// Nine commands trimmed to five leave C4 to C8. maxEvents is read through the class, and a new
// manager sets it back to 50.
TEST(UndoLimitTest, SetMaxEventsTrimsAtTheNextExecuteAndANewManagerRestoresFifty) {
    {
        UndoMgr undo;
        for (int i = 0; i < 8; ++i) undo.execute(numberedCommand("C", i));
        undo.setMaxEvents(5);
        EXPECT_EQ(undo.undoStack().size(), 8u);  // not trimmed yet
        undo.execute(command("C8"));
        EXPECT_EQ(texts(undo.undoStack()), numbered(4, 9));
    }
    UndoMgr next;
    EXPECT_EQ(UndoMgr::maxEvents(), 50u);
}

// undo(b) undoes C and B, emitting one signal. redo(b) redoes only B, leaving C on the redo stack.
// undo with a target that is not on the stack then undoes B and A.
TEST(UndoTargetTest, UndoAndRedoToATarget) {
    actions().clear();
    UndoMgr undo;
    const CommandPtr b = command("B");
    undo.execute(command("A"));
    undo.execute(b);
    undo.execute(command("C"));
    int changed = 0;
    QObject::connect(&undo, &UndoMgr::changed, [&] { ++changed; });
    undo.undo(b);
    EXPECT_EQ(texts(undo.undoStack()), "A");
    EXPECT_EQ(changed, 1);
    undo.redo(b);
    EXPECT_EQ(texts(undo.undoStack()), "A,B");
    EXPECT_EQ(texts(undo.redoStack()), "C");
    // A target not on the stack undoes everything.
    undo.undo(command("Z"));
    EXPECT_TRUE(undo.undoStack().empty());
    EXPECT_EQ(joined(actions()), "+A +B +C -C -B +B -B -A");
}

// Once c leaves scope, the history holds the only reference. clear releases it, and the QPointer
// goes null.
TEST(UndoLifetimeTest, HistoryHoldsTheOnlyReferenceAndLetsGoOnClear) {
    UndoMgr undo;
    QPointer<Command> watched;
    {
        CommandPtr c = command("A");
        watched = c.get();
        undo.execute(c);
    }
    EXPECT_FALSE(watched.isNull());
    undo.clear();
    EXPECT_TRUE(watched.isNull());
}

// The instance is the live manager, and it is null once that manager is destroyed.
TEST(UndoLifetimeTest, SingletonLivesWithTheManager) {
    {
        UndoMgr undo;
        EXPECT_EQ(UndoMgr::instance(), &undo);
    }
    EXPECT_EQ(UndoMgr::instance(), nullptr);
}

}  // namespace
