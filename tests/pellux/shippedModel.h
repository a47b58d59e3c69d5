#pragma once

// The model of a filter run over the data the build copied beside the plug-in: globals, a host
// allocator, an effect for every registered module and the shipped catalogue. The test folders
// hold no catalogue of the user's, so the shipped one is read.

#include <QGuiApplication>
#include <QString>
#include <cctype>
#include <memory>
#include <string>

#include "effects/registrations.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/qtApp.h"
#include "tests/support/testPaths.h"

class ShippedModel {
public:
    ShippedModel() {
        vtest::useTestFolders();
        fx::registerEffectModules();
        Globals::setApplicationDir(QString(VORLIX_BUILT_DATA_DIR) + "/..");
        globals = std::make_unique<TestGlobals>();
        effects = std::make_unique<EffectMgr>();
        filters = std::make_unique<FilterMgr>();
    }
    ~ShippedModel() {
        filters.reset();
        effects.reset();
        globals.reset();
        Globals::setApplicationDir(QString());
    }
    ShippedModel(const ShippedModel&) = delete;
    ShippedModel& operator=(const ShippedModel&) = delete;

    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler memoryScope{&memory};
    std::unique_ptr<TestGlobals> globals;
    std::unique_ptr<EffectMgr> effects;
    std::unique_ptr<FilterMgr> filters;
};

// The Qt application of a program whose cases share one shipped model, made once for the whole
// suite, with the test folders in place.
inline QGuiApplication* newSuiteApplication(const char* programName) {
    vtest::useTestFolders();
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    static int argc = 1;
    name = programName;
    argv[0] = name.data();
    return new QGuiApplication(argc, argv);
}

// A catalogue name as part of a test's name: letters, digits and underscores.
inline std::string caseIdentifier(const QString& text) {
    std::string s = text.toStdString();
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// A parameterised suite whose cases share one Qt application and one shipped model, made before
// the first case and dropped after the last.
template <class Param>
class ShippedSuite : public testing::TestWithParam<Param> {
protected:
    static void makeShared(const char* programName) {
        app = newSuiteApplication(programName);
        model = new ShippedModel;
    }
    static void dropShared() {
        delete model;
        model = nullptr;
        delete app;
        app = nullptr;
    }

    static inline QGuiApplication* app = nullptr;
    static inline ShippedModel* model = nullptr;
};
