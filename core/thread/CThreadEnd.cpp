#include "core/thread/CThreadEnd.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace {

struct Actions
{
    std::array<CThreadEnd::Action, CThreadEnd::kMaxActions> list{};
    int count = 0;
};
// Trivially destructible: a thread that ends without Run leaves nothing to be run behind its
// owner's back.
static_assert(std::is_trivially_destructible_v<Actions>);

thread_local Actions t_actions;

}  // namespace

bool CThreadEnd::Add(Action action)
{
    if (!action)
        return false;
    for (int i = 0; i < t_actions.count; ++i) {
        if (t_actions.list[static_cast<std::size_t>(i)] == action)
            return true;
    }
    if (t_actions.count == kMaxActions)
        return false;
    t_actions.list[static_cast<std::size_t>(t_actions.count++)] = action;
    return true;
}

void CThreadEnd::Run()
{
    // Taken out first: an action that adds again starts a new list.
    const Actions pending = t_actions;
    t_actions = Actions{};
    for (int i = pending.count - 1; i >= 0; --i)
        pending.list[static_cast<std::size_t>(i)]();
}
