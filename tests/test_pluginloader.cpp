/*
 * Tests loading of plug-in modules from the program folder. Each test copies prebuilt modules in
 * under chosen file names and then calls Register(). The checks cover the load order, skipping of
 * modules that cannot be used, the index each loaded plug-in receives, which combos and properties
 * carry that index, and how a chosen combo value is dispatched to its owner. Two helpers find a
 * combo by list and key, and look up a symbol in a module that is already loaded.
 */
#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "model/objects/binfoprm.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"
#include "support/appfixture.h"

namespace {
const QString builtPlugIns = QStringLiteral(ZORVEK_TEST_PLUGIN_DIR) + "/";

CBICombos* comboOf(int list, const QString& key)
{
    for (CBICombos* combo : theApp.m_arCombos)
        if (combo->m_nList == list && combo->m_strKey == key)
            return combo;
    return nullptr;
}

template <typename Fn>
Fn symbolOf(const QString& module, const char* name)
{
    // RTLD_NOLOAD returns a handle only if the module is already loaded, so this reaches the copy
    // Register() opened instead of loading a second one; the result is null when the module is not
    // loaded or lacks the symbol.
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}
}

class PlugInLoader : public AppFixture {
protected:
    void install(const QString& built, const QString& as)
    {
        ASSERT_TRUE(QFile::copy(builtPlugIns + built, programDir() + as));
    }
};

TEST_F(PlugInLoader, EmptyFolderLoadsNothing)
{
    Register();
    EXPECT_TRUE(theApp.m_arPlugIns.isEmpty());
    for (const CBICombos* combo : theApp.m_arCombos)
        EXPECT_EQ(combo->m_nPlugIn, -1);
}

TEST_F(PlugInLoader, BindsModulesInNameOrderAndSkipsBadOnes)
{
    // Names chosen so that the bad modules come first: they must not take an index.
    install("noexport.rll", "a_noexport.rll");
    install("nullexport.rll", "b_nullexport.rll");
    {
        QFile garbage(programDir() + "c_garbage.rll");
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is not a shared object");
    }
    install("beta.rll", "e_beta.rll");
    install("alpha.rll", "d_alpha.rll");
    Register();

    // Only d_alpha and e_beta survive; sorting by file name gives alpha index 0 and beta index 1,
    // although beta was copied in first.
    ASSERT_EQ(theApp.m_arPlugIns.size(), 2);
    IRepPlugIn* alpha = theApp.m_arPlugIns[0];
    IRepPlugIn* beta = theApp.m_arPlugIns[1];
    EXPECT_EQ(alpha->m_strName, "Alpha");
    EXPECT_EQ(alpha->m_strFile, "d_alpha.rll");
    EXPECT_EQ(alpha->m_nIndex, 0);
    EXPECT_EQ(alpha->m_pApp, &theApp);
    EXPECT_EQ(alpha->m_strVer, "0.0");
    EXPECT_EQ(beta->m_strName, "Beta");
    EXPECT_EQ(beta->m_nIndex, 1);

    // What each registered carries its index; user lists go on after the built-in ones.
    EXPECT_EQ(comboOf(4, "ALPHAVIEW")->m_nPlugIn, 0);
    EXPECT_EQ(comboOf(1, "BETADS")->m_nPlugIn, 1);
    auto userList = symbolOf<int (*)()>(programDir() + "d_alpha.rll", "TestUserList");
    ASSERT_NE(userList, nullptr);
    EXPECT_EQ(userList(), 104);
    CBInfoProp* color = nullptr;
    for (CBInfoProp* prop : theApp.m_arTypeProps)
        if (prop->m_strName == "aColor")
            color = prop;
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->m_nPlugIn, 0);

    // The second "GRID" is refused and the built-in grid keeps the type.
    auto rejected = symbolOf<bool (*)()>(programDir() + "e_beta.rll", "TestDuplicateRejected");
    ASSERT_NE(rejected, nullptr);
    EXPECT_TRUE(rejected());
    EXPECT_TRUE(ui.boxes.contains("Not Uniq Combo Value = 'GRID'"));
    // -1 marks the built-in owner, as every combo has when no module is loaded.
    EXPECT_EQ(comboOf(4, "GRID")->m_nPlugIn, -1);

    // Dispatch goes by the selected type's owner.
    CBInfoProp viewType(nullptr, 0, "tpVW", "", "", 0, KIND_COMBO, 4, 0, 0, -1);
    viewType.PISetCombo("ALPHAVIEW", &theApp.m_arCombos, 4);
    EXPECT_EQ(OwnerPlugIn(viewType), 0);
    viewType.PISetCombo("GRID", &theApp.m_arCombos, 4);
    EXPECT_EQ(OwnerPlugIn(viewType), -1);

    // A parameter made after loading tags its layout properties with the last plug-in.
    CBInfoPrm prm(5);
    EXPECT_EQ(prm.m_nPlugIn, -1);
    EXPECT_EQ(prm.m_arProps.last()->m_nPlugIn, 1);
}
