// The application context: objects found by the type they were put in as, one per type, gone
// with their entry.
#include "platform/app_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/exception.h"

namespace tarvik::platform::testing {
namespace {

// TBase has a virtual destructor, so it is polymorphic; the tests put a TDerived in as a TBase to
// show that lookup goes by the type given to Provide and not by the object's own type.
struct TBase {
    virtual ~TBase() = default;
};
struct TDerived final : TBase {};

TEST(AppContextTest, AnObjectIsFoundByTheTypeItWasPutInAsUntilItsEntryGoes) {
    TDerived object;
    EXPECT_EQ(AppContext().Find<TBase>(), nullptr);
    {
        const TContextEntry entry = Provide<TBase>(object);
        EXPECT_EQ(AppContext().Find<TBase>(), &object);
        EXPECT_EQ(&AppContext().Get<TBase>(), &object);
        EXPECT_EQ(AppContext().Find<TDerived>(), nullptr);  // not under its own type
    }
    EXPECT_EQ(AppContext().Find<TBase>(), nullptr);
    // Find answers nullptr for a missing type, but Get throws an Exception. Its message names the
    // full type, including the anonymous namespace.
    try {
        AppContext().Get<TBase>();
        ADD_FAILURE() << "Get answered without an object";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "no tarvik::platform::testing::(anonymous namespace)::TBase in the application context");
    }
}

TEST(AppContextTest, ASecondObjectOfATypeIsRefusedAndTheFirstStays) {
    TDerived first, second;
    const TContextEntry entry = Provide<TBase>(first);
    try {
        const TContextEntry refused = Provide<TBase>(second);
        ADD_FAILURE() << "a second object was taken";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("is already in the application context"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(AppContext().Find<TBase>(), &first);
}

TEST(AppContextTest, AMovedEntryTakesTheObjectOutOnce) {
    TDerived object;
    std::optional<TContextEntry> kept;
    {
        TContextEntry entry = Provide<TBase>(object);
        // The move hands the registration to kept. The moved-from entry is destroyed at the end of
        // the block and must not remove the object.
        kept.emplace(std::move(entry));
    }
    EXPECT_EQ(AppContext().Find<TBase>(), &object);  // the moved-from entry took nothing out
    // Destroying the one live entry removes the object and frees TBase for a new Provide.
    kept.reset();
    EXPECT_EQ(AppContext().Find<TBase>(), nullptr);
    // The type is free again.
    const TContextEntry again = Provide<TBase>(object);
    EXPECT_EQ(AppContext().Find<TBase>(), &object);
}

TEST(AppContextTest, AValueIsHeldForItsLifetime) {
    {
        // TContextValue holds the string itself under std::string and removes it when it is
        // destroyed.
        const TContextValue<std::string> value(std::string("environment"));
        ASSERT_NE(AppContext().Find<std::string>(), nullptr);
        EXPECT_EQ(*AppContext().Find<std::string>(), "environment");
    }
    EXPECT_EQ(AppContext().Find<std::string>(), nullptr);
}

}  // namespace
}  // namespace tarvik::platform::testing
