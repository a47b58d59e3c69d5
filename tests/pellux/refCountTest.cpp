/*
 * Checks the intrusive counting of RefPtr over RefCountBase, the instance rules of the Singleton
 * and Multipleton bases, and EffectRef's equality and release order. Destructors append names to
 * g_deleted in the order they run, so a test clears that list first and then compares it with the
 * deletions it expects.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <string>
#include <vector>

#include "pellux/effectRef.h"
#include "pellux/filterEffect.h"
#include "pellux/singleton.h"

namespace {

// Shared by every test in the file, so any test that reads it clears it first.
std::vector<std::string> g_deleted;

class Counted : public RefCountBase {
public:
    explicit Counted(std::string n) : name(std::move(n)) {}
    ~Counted() override { g_deleted.push_back(name); }
    std::string name;
};
using CountedPtr = RefPtr<Counted>;

TEST(RefPtr, CountsAndDeletesOnce) {
    g_deleted.clear();
    auto* a = new Counted("a");
    {
        CountedPtr p(a);
        EXPECT_EQ(a->refCount, 1);
        CountedPtr q = p;
        EXPECT_EQ(a->refCount, 2);
        p = p;  // self-assignment leaves the count alone
        EXPECT_EQ(a->refCount, 2);
        // Moving hands q's reference over instead of adding one, so the count stays at 2 and q
        // then tests false.
        CountedPtr moved(std::move(q));
        EXPECT_EQ(a->refCount, 2);
        EXPECT_FALSE(q);
        p.reset();
        EXPECT_EQ(a->refCount, 1);
        EXPECT_TRUE(g_deleted.empty());
    }
    // Leaving the scope drops moved, the last reference, so a is deleted exactly once.
    EXPECT_EQ(g_deleted, std::vector<std::string>{"a"});
}

TEST(RefPtr, AssignmentTakesTheNewBeforeLettingTheOldGo) {
    g_deleted.clear();
    // The old object is the only owner of the new one: releasing it first would delete the
    // new object before it is counted.
    struct Owner : Counted {
        using Counted::Counted;
        CountedPtr inner;
    };
    auto* owner = new Owner("owner");
    // The raw pointer is adopted by assignment, so owner->inner holds inner's only reference.
    owner->inner = new Counted("inner");
    CountedPtr p(owner);
    // p must count inner before releasing owner: owner's count then falls to zero, its destructor
    // drops owner->inner, and inner survives with count 1 only because p already holds it.
    p = owner->inner;
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "inner");
    EXPECT_EQ(p->refCount, 1);
    EXPECT_EQ(g_deleted, std::vector<std::string>{"owner"});
    p = nullptr;
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"owner", "inner"}));
}

TEST(RefPtr, ACopiedObjectStartsWithoutReferences) {
    CountedPtr p(new Counted("x"));
    // The copy is a stack object owned by no RefPtr, so it starts at zero although the source has
    // count 1.
    Counted copy(*p);
    EXPECT_EQ(copy.refCount, 0);
}

class One : public QObject, public Singleton<One> {
public:
    One() : Singleton<One>(this) {}
};

class Many : public QObject, public Multipleton<Many> {
public:
    Many() : Multipleton<Many>(this) {}
};

TEST(Singleton, TheNewestIsTheInstanceAndAnyDestructionClearsIt) {
    EXPECT_EQ(One::instance(), nullptr);
    auto* first = new One;
    EXPECT_EQ(One::instance(), first);
    auto* second = new One;
    EXPECT_EQ(One::instance(), second);
    // Deleting the older object clears the instance even though second is still alive.
    delete first;
    EXPECT_EQ(One::instance(), nullptr);
    delete second;
    EXPECT_EQ(One::instance(), nullptr);
}

TEST(Multipleton, TheFirstStaysCurrentUntilItGoes) {
    auto* first = new Many;
    auto* second = new Many;
    EXPECT_EQ(Many::instance(), first);
    delete second;
    EXPECT_EQ(Many::instance(), first);
    delete first;
    // The instance does not pass to another object; the next one constructed becomes current.
    EXPECT_EQ(Many::instance(), nullptr);
    auto* third = new Many;
    EXPECT_EQ(Many::instance(), third);
    delete third;
}

class NamedFilter : public Filter {
public:
    explicit NamedFilter(const QString& n) : Filter(n, "Tests", "Probe") {}
    ~NamedFilter() override { g_deleted.push_back("filter " + name().toStdString()); }
};

class NamedEffect : public FilterEffect {
public:
    explicit NamedEffect(const QString& n) : FilterEffect(n) {}
    ~NamedEffect() override { g_deleted.push_back("effect " + name().toStdString()); }
};

TEST(EffectRef, EqualWhenBothPointersAreEqual) {
    EffectPtr e1(new FilterEffect("A")), e2(new FilterEffect("A"));
    FilterPtr f1(new Filter("F", "C", "A")), f2(new Filter("F", "C", "A"));
    EXPECT_TRUE(EffectRef(e1, f1) == EffectRef(e1, f1));
    EXPECT_FALSE(EffectRef(e1, f1) == EffectRef(e1, f2));
    EXPECT_FALSE(EffectRef(e1, f1) == EffectRef(e2, f1));
    // A default FilterPtr is null, which is not equal to f1.
    EXPECT_FALSE(EffectRef(e1, f1) == EffectRef(e1, FilterPtr()));
    EXPECT_TRUE(EffectRef() == EffectRef());
}

TEST(EffectRef, LetsTheFilterGoBeforeTheEffect) {
    g_deleted.clear();
    {
        EffectRef ref(EffectPtr(new NamedEffect("E")), FilterPtr(new NamedFilter("F")));
        EffectRef copy = ref;
        // The copy adds one reference to each pointer, so both counts reach 2.
        EXPECT_EQ(ref.effect->refCount, 2);
        EXPECT_EQ(ref.filter->refCount, 2);
    }
    // When both refs end, the last release deletes the filter before the effect.
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"filter F", "effect E"}));
}

}  // namespace
