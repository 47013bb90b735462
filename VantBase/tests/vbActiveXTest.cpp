/*
 * Exercises vbActiveXenum and vbActiveXlist against fake containers, objects and sites. The
 * fixture builds objects in call order and appends each one's IUnknown to the container's list.
 * For OLE controls it also wires a site whose extender carries the Name. The enumerator is started
 * on the container or on a site; Next walks to controls whose names bind, and Find and Fill build
 * on that walk. Every test ends with expectAllReleased, so each reference taken while walking must
 * be given back by then.
 */
#include "vbActiveXFakes.h"
#include "vbTypesTestUtil.h"

#include "vbActiveX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vbfakes::Container;
using vbfakes::Object;
using vbfakes::Site;
using vbtest::expectEsys;

namespace {

// The text of the E_FAIL error thrown by Next, Reset, Find and Fill before a successful Start.
const char kNotStarted[] = "vbActiveXenum not started";

// A container's objects: controls without IOleObject (their own extender), OLE controls behind a
// site with an extender, and objects the walk must pass over.
class ActiveXContainer : public ::testing::Test {
protected:
    // A control that is its own extender.
    Object& plain(const char* name, bool withValue = true)
    {
        // The Value dispatch id is 2 here and 7 on OLE controls, so a test can tell which dispatch
        // bound "Value".
        Object& o = add(false);
        if (name)
            o.member("Name", 1, name);
        if (withValue)
            o.member("Value", 2);
        return o;
    }

    // An OLE control behind a site whose extender has the name.
    Object& ole(const char* name, bool withValue = true, bool controlSite = true)
    {
        // The extender lives in m_objects but never enters the container, so the walk meets only
        // the control and reaches the extender through the site.
        Object& extender = make(false);
        if (name)
            extender.member("Name", 1, name);
        Object& control = add(true);
        if (withValue)
            control.member("Value", 7);
        // The site holds the extender's dispatch and a pointer back to the container, which lets
        // Start begin from a site.
        m_sites.push_back(std::make_unique<Site>(extender.disp(), controlSite));
        control.site = m_sites.back().get();
        m_sites.back()->container = &container;
        return control;
    }

    Object& add(bool withOle)
    {
        Object& o = make(withOle);
        container.objects.push_back(o.unk());
        return o;
    }

    Object& make(bool withOle)
    {
        m_objects.push_back(std::make_unique<Object>(withOle));
        return *m_objects.back();
    }

    // Every reference handed out was given back.
    void expectAllReleased()
    {
        // Any count above 1 means the code under test took a reference and kept it.
        for (const auto& o : m_objects)
            EXPECT_EQ(o->refs, 1u);
        for (const auto& s : m_sites)
            EXPECT_EQ(s->refs, 1u);
        EXPECT_EQ(container.refs, 1u);
    }

    std::vector<std::string> walk(vbActiveXenum& en)
    {
        std::vector<std::string> names;
        while (en.Next())
            names.emplace_back(en.GetCtrlName().c_str());
        return names;
    }

    std::vector<std::unique_ptr<Object>> m_objects;
    std::vector<std::unique_ptr<Site>> m_sites;
    Container container;
};

TEST_F(ActiveXContainer, NextStopsAtControlsWhoseNamesBind)
{
    // Requiring "Value", the walk yields a, b and B, passing over the nameless control, noValue,
    // noSite (its site cleared), notControlSite and plainNoValue.
    Object& a = plain("a");
    plain(nullptr);
    Object& b = ole("b");
    ole("noValue", false);
    Object& noSite = ole("noSite");
    noSite.site = nullptr;
    ole("notControlSite", true, false);
    plain("plainNoValue", false);
    Object& last = ole("B");
    {
        vbActiveXenum en;
        expectEsys([&] { en.Next(); }, E_FAIL, kNotStarted);
        en.Ctl().AddDispName("Value");
        ASSERT_TRUE(en.Start(&container, OLECONTF_EMBEDDINGS));
        EXPECT_EQ(container.lastFlags, static_cast<DWORD>(OLECONTF_EMBEDDINGS));

        vbDispatchPtr ctrl;
        ASSERT_TRUE(en.Next(&ctrl));
        EXPECT_EQ(ctrl.Get(), a.disp());
        EXPECT_EQ(std::string(en.GetCtrlName().c_str()), "a");
        ASSERT_TRUE(en.Next(&ctrl));
        // The control's own dispatch, not its extender's.
        EXPECT_EQ(ctrl.Get(), b.disp());
        EXPECT_EQ(en.GetCtrl(), b.disp());
        EXPECT_EQ(en.Ctl().GetDispId("Value"), 7);
        ASSERT_TRUE(en.Next(&ctrl));
        EXPECT_EQ(ctrl.Get(), last.disp());
        EXPECT_FALSE(en.Next(&ctrl));
        EXPECT_FALSE(en.Next());

        en.Reset();
        EXPECT_EQ(walk(en), (std::vector<std::string>{"a", "b", "B"}));

        // Without names of its own the control binder takes any dispatch.
        vbActiveXenum any;
        // Without required names the walk yields a, b, noValue, plainNoValue and B. The nameless,
        // site-less and non-control-site objects are still skipped.
        ASSERT_TRUE(any.Start(&container, 0));
        EXPECT_EQ(walk(any), (std::vector<std::string>{"a", "b", "noValue", "plainNoValue", "B"}));
    }
    expectAllReleased();
}

TEST_F(ActiveXContainer, ExtendersWithoutNameEndTheWalkAtOnce)
{
    plain(nullptr);
    ole(nullptr);
    ole(nullptr, false);
    vbActiveXenum en;
    ASSERT_TRUE(en.Start(&container, 0));
    EXPECT_FALSE(en.Next());
    // Next asks the container's enumerator four times for these three objects before answering
    // false.
    EXPECT_EQ(container.nextCalls, 4);
    en.Empty();
    expectAllReleased();
}

TEST_F(ActiveXContainer, StartFailuresAnswerFalse)
{
    ole("b");
    // Never given a container, so Start through it answers false, like the null site and null
    // container below.
    Site orphan(nullptr);
    {
        vbActiveXenum en;
        EXPECT_FALSE(en.Start(&orphan, 0));
        EXPECT_FALSE(en.Start(static_cast<IOleClientSite*>(nullptr), 0));
        EXPECT_FALSE(en.Start(static_cast<IOleContainer*>(nullptr), 0));
        // With failEnum set, Start answers false and the enumerator stays unstarted, so Next,
        // Reset and Find throw the not-started error.
        container.failEnum = true;
        EXPECT_FALSE(en.Start(m_sites[0].get(), 0));
        expectEsys([&] { en.Next(); }, E_FAIL, kNotStarted);
        expectEsys([&] { en.Reset(); }, E_FAIL, kNotStarted);
        expectEsys([&] { en.Find("b"); }, E_FAIL, kNotStarted);
        container.failEnum = false;
        ASSERT_TRUE(en.Start(m_sites[0].get(), OLECONTF_ONLYUSER));
        EXPECT_EQ(container.lastFlags, static_cast<DWORD>(OLECONTF_ONLYUSER));
        EXPECT_EQ(walk(en), (std::vector<std::string>{"b"}));
    }
    expectAllReleased();
}

TEST_F(ActiveXContainer, FindIsExactAndCaseSensitive)
{
    plain("a");
    Object& b = ole("b");
    Object& upper = ole("B");
    {
        vbActiveXenum en;
        ASSERT_TRUE(en.Start(&container, 0));
        vbDispatchPtr ctrl;
        // The order is a, b, B. Finding the last one and then still finding "b" shows that each
        // default Find starts again from the first control.
        ASSERT_TRUE(en.Find("B", &ctrl));
        EXPECT_EQ(ctrl.Get(), upper.disp());
        ctrl.Release();
        ASSERT_TRUE(en.Find("b", &ctrl));
        EXPECT_EQ(ctrl.Get(), b.disp());
        // From where the walk stands.
        EXPECT_FALSE(en.Find("b", nullptr, false));
        // An empty name matches nothing, even from the start. "bb" fails because the match is
        // whole, and "a" succeeds because the default search starts over.
        EXPECT_FALSE(en.Find("", nullptr, true));
        EXPECT_FALSE(en.Find("bb"));
        EXPECT_TRUE(en.Find("a"));
    }
    expectAllReleased();
}

TEST_F(ActiveXContainer, AssignedEnumeratorWalksOnItsOwn)
{
    plain("a");
    ole("b");
    ole("c");
    {
        vbActiveXenum en;
        en.Ctl().AddDispName("Value");
        ASSERT_TRUE(en.Start(&container, 0));
        ASSERT_TRUE(en.Next());
        // The copy takes the current control "a" and its own place in the walk. Both go on to b
        // and c, and resetting the copy leaves the original alone.
        vbActiveXenum copy(en);
        EXPECT_EQ(std::string(copy.GetCtrlName().c_str()), "a");
        EXPECT_EQ(walk(en), (std::vector<std::string>{"b", "c"}));
        EXPECT_EQ(walk(copy), (std::vector<std::string>{"b", "c"}));
        copy.Reset();
        EXPECT_EQ(walk(copy), (std::vector<std::string>{"a", "b", "c"}));

        // An enumerator of its own is not overwritten.
        expectEsys([&] { copy = en; }, E_FAIL, "T** vbRefPtr()::Addr(), pointer is not NULL !");
        vbActiveXenum unstarted;
        // FreePtrs empties the copy, so assigning an unstarted enumerator succeeds and leaves the
        // copy unstarted too.
        copy.FreePtrs();
        copy = unstarted;
        expectEsys([&] { copy.Next(); }, E_FAIL, kNotStarted);
        // FreeCtrl lets go only of the current control; Reset and Next still work because the
        // enumerator is kept.
        en.FreeCtrl();
        expectEsys([&] { en.GetCtrl(); }, E_FAIL, "vbDispatch not set");
        en.Reset();
        EXPECT_TRUE(en.Next());
    }
    expectAllReleased();
}

TEST_F(ActiveXContainer, FillListsTheNamedControls)
{
    plain("first");
    ole("");
    Object& second = ole("second");
    plain("third");
    {
        vbActiveXlist list;
        expectEsys([&] { list.Fill(); }, E_FAIL, kNotStarted);
        ASSERT_TRUE(list.Start(&container, 0));
        CStringArray names;
        names.Add("before");
        CDWordArray indexes;
        indexes.Add(99);
        // With bFreePtrs false, names and indexes are appended after the entries already there.
        // Indexes count from 1 among the listed names, so "third" gets 3 even though the unnamed
        // control came before it.
        ASSERT_TRUE(list.Fill(&names, &indexes, false));
        EXPECT_EQ(list.GetCount(), 3);
        ASSERT_EQ(names.GetSize(), 4);
        EXPECT_EQ(std::string(names[1]), "first");
        EXPECT_EQ(std::string(names[2]), "second");
        EXPECT_EQ(std::string(names[3]), "third");
        ASSERT_EQ(indexes.GetSize(), 4);
        EXPECT_EQ(indexes[1], 1u);
        EXPECT_EQ(indexes[3], 3u);
        // The binders are let go of; the enumerator stays.
        expectEsys([&] { list.GetCtrl(); }, E_FAIL, "vbDispatch not set");

        vbString name;
        vbDispatchPtr ctrl;
        // Out-of-range indexes (0 and 4 for three entries) answer false, leave name empty and make
        // no calls on the container.
        int calls = container.nextCalls;
        EXPECT_FALSE(list.GetCtrl(0, &name, &ctrl));
        EXPECT_FALSE(list.GetCtrl(4, &name, &ctrl));
        EXPECT_EQ(container.nextCalls, calls);
        EXPECT_TRUE(name.IsEmpty());
        ASSERT_TRUE(list.GetCtrl(2, &name, &ctrl));
        EXPECT_EQ(std::string(name.c_str()), "second");
        EXPECT_EQ(ctrl.Get(), second.disp());
        ctrl.Release();
        ASSERT_TRUE(list.GetCtrl(3, &name, nullptr));
        EXPECT_EQ(std::string(name.c_str()), "third");

        // The copy keeps its own list: Reset on the original empties only the original.
        vbActiveXlist copy(list);
        EXPECT_EQ(copy.GetCount(), 3);
        list.Reset();
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(copy.GetCount(), 3);

        // With bFreePtrs the enumerator goes too.
        ASSERT_TRUE(list.Fill());
        expectEsys([&] { list.Next(); }, E_FAIL, kNotStarted);
        EXPECT_EQ(list.GetCount(), 3);
        list.Empty();
        EXPECT_EQ(list.GetCount(), 0);
        copy.Empty();
    }
    expectAllReleased();
}

TEST_F(ActiveXContainer, FillOfEmptyNamesLeavesTheArraysAlone)
{
    plain("");
    ole("");
    vbActiveXlist list;
    ASSERT_TRUE(list.Start(&container, 0));
    CStringArray names;
    CDWordArray indexes;
    // With only empty names, Fill answers false and leaves both arrays untouched, even with
    // bFreePtrs true.
    EXPECT_FALSE(list.Fill(&names, &indexes, true));
    EXPECT_EQ(names.GetSize(), 0);
    EXPECT_EQ(indexes.GetSize(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.GetCtrl(1, nullptr, nullptr));
    expectAllReleased();
}

TEST_F(ActiveXContainer, FillLetsGoWhenAnExceptionPasses)
{
    plain("a");
    // Makes the enumerator's Reset fail with E_UNEXPECTED, which Fill lets through as an
    // exception.
    container.failReset = true;
    {
        vbActiveXlist list;
        ASSERT_TRUE(list.Start(&container, 0));
        // With bFreePtrs true the enumerator is released as the exception passes, so Next then
        // throws the not-started error.
        expectEsys([&] { list.Fill(nullptr, nullptr, true); }, E_UNEXPECTED, "Instruction 'm_prEnum->Reset()' failed !");
        expectEsys([&] { list.Next(); }, E_FAIL, kNotStarted);

        ASSERT_TRUE(list.Start(&container, 0));
        ASSERT_TRUE(list.Next());
        expectEsys([&] { list.Fill(nullptr, nullptr, false); }, E_UNEXPECTED, "Instruction 'm_prEnum->Reset()' failed !");
        // The binders are reset, the enumerator kept.
        expectEsys([&] { list.GetCtrl(); }, E_FAIL, "vbDispatch not set");
        // The kept enumerator answers false instead of throwing.
        EXPECT_FALSE(list.Next());
    }
    expectAllReleased();
}

} // namespace
