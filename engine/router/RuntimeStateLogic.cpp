// The hub's router accessors live with the engine: the core library must not depend on it.
#include "core/hub/CRuntimeState.h"
#include "engine/router/CLogicMdl.h"

namespace {
void DeleteLogic(CLogicMdl* logic) { delete logic; }
}

CLogicMdl* CRuntimeState::GetLogic()
{
    std::lock_guard lock(m_logicMutex);
    if (!m_logic) {
        m_logic = std::make_unique<CLogicMdl>().release();  // owned by the hub, freed by ReleaseLogic
        m_logicDeleter = &DeleteLogic;
    }
    return m_logic;
}

void CRuntimeState::ReleaseLogic()
{
    CLogicMdl* logic = nullptr;
    {
        std::lock_guard lock(m_logicMutex);
        logic = m_logic;
        m_logic = nullptr;
    }
    // Stopped outside the lock: the engine threads may still push into the hub meanwhile.
    DeleteLogic(logic);
}

void CRuntimeState::AdoptLogic(std::unique_ptr<CLogicMdl> logic)
{
    ReleaseLogic();
    std::lock_guard lock(m_logicMutex);
    m_logic = logic.release();
    m_logicDeleter = &DeleteLogic;
}
