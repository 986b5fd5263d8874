// A plug-in that registers a little of everything, so the loader tests can see the
// owner index on what it registered. Built twice, as "alpha" and "beta".
#include "model/app/repplugin.h"

namespace {
class TestPlugIn : public IRepPlugIn {
public:
    void Init() override
    {
        IRepPlugIn::Init();
        m_strCode = QStringLiteral("TST");
#ifdef PLUGIN_ALPHA
        m_strName = QStringLiteral("Alpha");
        CBICombos* view = AddListType(QStringLiteral("ALPHAVIEW"), QStringLiteral("Alpha View"));
        if (view)
            AddProp(view, 2, QStringLiteral("aColor"), QStringLiteral("Colour"),
                    QStringLiteral("1,2,3"), 0x25, KIND_COLOR);
        userList = AddUserCombo();
#else
        m_strName = QStringLiteral("Beta");
        AddDSNType(QStringLiteral("BETADS"), QString());
        duplicate = AddListType(QStringLiteral("GRID"), QStringLiteral("Beta Grid"));
        userList = AddUserCombo();
#endif
    }
    int ExportSheet(CBInfoSheet*, CBInfoAct*, QString* fragment) override
    {
        *fragment = QStringLiteral("<P>") + m_strName + QStringLiteral("</P>");
        return 1;
    }

    int userList = 0;
    CBICombos* duplicate = reinterpret_cast<CBICombos*>(1);
};

TestPlugIn plugIn;
}

extern "C" __attribute__((visibility("default"))) IRepPlugIn* GetRepPlugIn()
{
    return &plugIn;
}

// Lets the tests read what Init saw without knowing the class.
extern "C" __attribute__((visibility("default"))) int TestUserList()
{
    return plugIn.userList;
}

extern "C" __attribute__((visibility("default"))) bool TestDuplicateRejected()
{
    return plugIn.duplicate == nullptr;
}
