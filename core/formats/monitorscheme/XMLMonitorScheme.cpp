/*
 * Keeps a monitor scheme in memory as two lists, tasks with their windows and channels, and
 * projects whose schedule entries refer to tasks by id, and moves it between XML and memory.
 * LoadFile clears both lists, remembers the path and lets ReadDocument fill them; SaveFile writes
 * them to that path. m_idCreator holds the last id handed out and travels with the tasks through
 * load, save, copy and clear. Deleting a task also removes it from the projects. Both lists have a
 * cursor that deletion adjusts and clearing resets.
 */
#include "core/formats/monitorscheme/XMLMonitorScheme.h"

#include <algorithm>
#include <cstring>

#include <tinyxml2.h>

#include "core/formats/xml/XmlAttributes.h"

int XMLMonitorScheme::Fail(int result, const char* text)
{
    m_lastError = text;
    return result;
}

int XMLMonitorScheme::MissingAttribute(const char* name)
{
    // Gives for example Not Found Attribute=[wndNO]; the element it was missing from is not named.
    m_lastError = std::string("Not Found Attribute=[") + name + "]";
    return SCHEME_NO_ATTRIBUTE;
}

int XMLMonitorScheme::LoadFile(const char* path)
{
    if (path == nullptr)
        return Fail(SCHEME_BAD_ARG, "Invalid Param");
    ClearProjects();
    ClearTasks();
    // Set before the file is opened, so it is remembered even when the load fails.
    m_path = path;
    tinyxml2::XMLDocument doc;
    int result = CXmlFile::Load(doc, path);
    // Any load failure is folded into SCHEME_IO_ERROR; ReadDocument sets its own text and code.
    if (result != SCHEME_OK)
        result = Fail(SCHEME_IO_ERROR, "Load File Failed");
    else
        result = ReadDocument(doc);
    m_file.NoteLoad(path, result);
    return result;
}

int XMLMonitorScheme::ReadDocument(const tinyxml2::XMLDocument& doc)
{
    const tinyxml2::XMLElement* root = doc.FirstChildElement("MonitorScheme");
    if (root == nullptr)
        return Fail(SCHEME_NO_ROOT, "Not Found Root Node");

    if (const tinyxml2::XMLElement* tasks = root->FirstChildElement("Tasks")) {
        // With a Tasks element the counter is mandatory; without one it stays at the 0 that
        // ClearTasks set.
        if (!XmlReadNumber(tasks, "idCreator", m_idCreator))
            return MissingAttribute("idCreator");
        for (const tinyxml2::XMLElement* te = tasks->FirstChildElement("Task"); te != nullptr;
             te = te->NextSiblingElement("Task")) {
            int32_t id = 0;
            int32_t windows = 0;
            if (!XmlReadNumber(te, "id", id))
                return MissingAttribute("id");
            if (!XmlReadNumber(te, "windows", windows))
                return MissingAttribute("windows");
            const char* name = XmlReadText(te, "name");
            if (name == nullptr)
                return MissingAttribute("name");
            // The task joins the list before its windows are read, so an error further down
            // returns with this task partly filled and the earlier ones kept.
            m_tasks.push_back(std::make_unique<XMLTask>(id, name, windows));
            XMLTask* task = m_tasks.back().get();
            task->SetWindowCount(windows); // a count above 64 leaves every slot empty

            for (const tinyxml2::XMLElement* we = te->FirstChildElement("Window"); we != nullptr;
                 we = we->NextSiblingElement("Window")) {
                int32_t wndNo = 0;
                if (!XmlReadNumber(we, "wndNO", wndNo))
                    return MissingAttribute("wndNO");
                // Window numbers are 1-based in the file and slots 0-based: wndNO 4 of a
                // four-window task is slot 3, while 0 and 5 give null.
                XMLWindow* window = (wndNo >= 1 && wndNo <= task->GetWindowCount())
                                        ? task->GetWindow(wndNo - 1) : nullptr;
                // An unusable window is skipped with its channels, whose attributes are then not
                // checked; the load goes on.
                if (window == nullptr)
                    continue;
                for (const tinyxml2::XMLElement* ce = we->FirstChildElement("Channel"); ce != nullptr;
                     ce = ce->NextSiblingElement("Channel")) {
                    // Filled as a local first, so a channel with a missing attribute does not
                    // reach the window.
                    XMLChannel c;
                    if (!XmlReadNumber(ce, "id", c.id))
                        return MissingAttribute("id");
                    if (!XmlReadNumber(ce, "no", c.no))
                        return MissingAttribute("no");
                    if (!XmlReadNumber(ce, "subStream", c.subStream))
                        return MissingAttribute("subStream");
                    if (!XmlReadNumber(ce, "timeSpan", c.timeSpan))
                        return MissingAttribute("timeSpan");
                    if (!XmlReadNumber(ce, "presetPos", c.presetPos))
                        return MissingAttribute("presetPos");
                    window->AddChannel(c.id, c.no, c.subStream, c.timeSpan, c.presetPos);
                }
            }
        }
    }

    if (const tinyxml2::XMLElement* projects = root->FirstChildElement("Projects")) {
        for (const tinyxml2::XMLElement* pe = projects->FirstChildElement("Project"); pe != nullptr;
             pe = pe->NextSiblingElement("Project")) {
            const char* name = XmlReadText(pe, "name");
            if (name == nullptr)
                return MissingAttribute("name");
            // The name was checked above, so AddProject cannot return null here.
            XMLProject* project = AddProject(name);
            for (const tinyxml2::XMLElement* ie = pe->FirstChildElement("ITask"); ie != nullptr;
                 ie = ie->NextSiblingElement("ITask")) {
                int32_t id = 0;
                uint32_t begin = 0;
                if (!XmlReadNumber(ie, "id", id))
                    return MissingAttribute("id");
                if (!XmlReadNumber(ie, "beginTime", begin))
                    return MissingAttribute("beginTime");
                project->AddItem(id, begin, 0);
            }
        }
    }
    return SCHEME_OK;
}

int XMLMonitorScheme::SaveFile()
{
    if (m_path.empty())
        return Fail(SCHEME_BAD_ARG, "Invalid Param");

    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("MonitorScheme");
    doc.InsertEndChild(root);

    // An empty list gets no element, which ReadDocument accepts. idCreator is an attribute of
    // Tasks and so is left out along with it.
    if (!m_tasks.empty()) {
        tinyxml2::XMLElement* tasks = doc.NewElement("Tasks");
        root->InsertEndChild(tasks);
        XmlWriteInt(tasks, "idCreator", m_idCreator);
        for (const auto& task : m_tasks) {
            tinyxml2::XMLElement* te = doc.NewElement("Task");
            tasks->InsertEndChild(te);
            XmlWriteInt(te, "id", task->GetId());
            te->SetAttribute("name", task->GetName());
            XmlWriteInt(te, "windows", task->GetWindowCount());
            // The window count is written as stored, but the loop stays within kMaxWindows slots.
            const int limit = std::min(task->GetWindowCount(), XMLTask::kMaxWindows);
            for (int i = 0; i < limit; ++i) {
                const XMLWindow* window = task->GetWindow(i);
                if (window == nullptr)
                    continue;
                tinyxml2::XMLElement* we = doc.NewElement("Window");
                te->InsertEndChild(we);
                // Back to the 1-based number that ReadDocument expects: index 0 is written as 1.
                XmlWriteInt(we, "wndNO", window->GetIndex() + 1);
                for (const auto& c : window->Channels()) {
                    tinyxml2::XMLElement* ce = doc.NewElement("Channel");
                    we->InsertEndChild(ce);
                    XmlWriteInt(ce, "id", c->id);
                    XmlWriteInt(ce, "no", c->no);
                    XmlWriteInt(ce, "subStream", c->subStream);
                    XmlWriteInt(ce, "timeSpan", c->timeSpan);
                    XmlWriteInt(ce, "presetPos", c->presetPos);
                }
            }
        }
    }

    if (!m_projects.empty()) {
        tinyxml2::XMLElement* projects = doc.NewElement("Projects");
        root->InsertEndChild(projects);
        for (const auto& project : m_projects) {
            tinyxml2::XMLElement* pe = doc.NewElement("Project");
            projects->InsertEndChild(pe);
            pe->SetAttribute("name", project->GetName());
            for (const auto& item : project->Items()) {
                tinyxml2::XMLElement* ie = doc.NewElement("ITask");
                pe->InsertEndChild(ie);
                XmlWriteInt(ie, "id", item->id);
                XmlWriteUInt(ie, "beginTime", item->beginTime);
                XmlWriteUInt(ie, "endTime", item->endTime);
            }
        }
    }

    const int result = m_file.SaveGuarded(doc, m_path.c_str());
    // Success leaves m_lastError alone, so its text may stem from an earlier failure.
    if (result != SCHEME_OK)
        return Fail(SCHEME_IO_ERROR, "Save File Failed");
    return SCHEME_OK;
}

void XMLMonitorScheme::CopyFrom(const XMLMonitorScheme& other)
{
    // Without this, the clearing below would destroy the source.
    if (&other == this)
        return;
    ClearTasks();
    ClearProjects();
    for (const auto& task : other.m_tasks)
        m_tasks.push_back(task->Clone());
    for (const auto& project : other.m_projects)
        m_projects.push_back(project->Clone());
    // Has to follow ClearTasks, which zeroes the counter; otherwise new ids would start at 1 and
    // could collide with copied ones. The path is not copied, so this scheme keeps saving to its
    // own file.
    m_idCreator = other.m_idCreator;
}

int XMLMonitorScheme::NewTaskId()
{
    // Increment before use: with the counter at 5 the new id is 6, and after ClearTasks the next
    // is 1.
    return ++m_idCreator;
}

int XMLMonitorScheme::AddTask(std::unique_ptr<XMLTask> task)
{
    if (!task)
        return -1;
    // Overwrites whatever id the task came with, and must precede the move, which leaves task
    // null. A null task is refused earlier, so it uses up no id.
    task->SetId(NewTaskId());
    m_tasks.push_back(std::move(task));
    return 0;
}

XMLTask* XMLMonitorScheme::NewTask(const char* name, int32_t windowCount)
{
    m_tasks.push_back(std::make_unique<XMLTask>(NewTaskId(), name, windowCount));
    return m_tasks.back().get();
}

bool XMLMonitorScheme::IsTaskExist(const char* name) const
{
    return FindTaskByName(name) != nullptr;
}

XMLTask* XMLMonitorScheme::FindTask(int32_t taskId) const
{
    for (const auto& task : m_tasks) {
        if (task->GetId() == taskId)
            return task.get();
    }
    return nullptr;
}

XMLTask* XMLMonitorScheme::FindTaskByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& task : m_tasks) {
        // Exact, case-sensitive comparison; with equal names the first task wins.
        if (std::strcmp(task->GetName(), name) == 0)
            return task.get();
    }
    return nullptr;
}

int XMLMonitorScheme::DelTask(int32_t taskId)
{
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i]->GetId() != taskId)
            continue;
        m_tasks.erase(m_tasks.begin() + static_cast<std::ptrdiff_t>(i));
        // Keeps the cursor on its task: at 3, deleting index 1 moves it to 2. Deleting index 3
        // itself ends the walk, and deleting a later one changes nothing.
        if (m_taskCursor != kPastEnd && m_taskCursor >= i)
            m_taskCursor = m_taskCursor == i ? kPastEnd : m_taskCursor - 1;
        // Projects refer to tasks by id, so entries for the deleted one go too.
        RemoveTaskFromProjects(taskId);
        return 0;
    }
    return -1;
}

int XMLMonitorScheme::DelTaskByName(const char* name)
{
    // Null counts as nothing to delete and succeeds, unlike an unknown name.
    if (name == nullptr)
        return 0;
    const XMLTask* task = FindTaskByName(name);
    if (task == nullptr)
        return -1;
    // Goes by id so that the cursor and the projects are handled in one place.
    return DelTask(task->GetId());
}

void XMLMonitorScheme::RemoveTaskFromProjects(int32_t taskId)
{
    for (const auto& project : m_projects)
        project->RemoveTask(taskId);
}

XMLTask* XMLMonitorScheme::GetFirstTask()
{
    if (m_tasks.empty()) {
        m_taskCursor = kPastEnd;
        return nullptr;
    }
    m_taskCursor = 0;
    return m_tasks[0].get();
}

XMLTask* XMLMonitorScheme::GetNextTask()
{
    if (m_taskCursor == kPastEnd)
        return nullptr;
    if (++m_taskCursor >= m_tasks.size()) {
        m_taskCursor = kPastEnd;
        return nullptr;
    }
    return m_tasks[m_taskCursor].get();
}

void XMLMonitorScheme::ClearTasks()
{
    m_tasks.clear();
    m_taskCursor = kPastEnd;
    // Ids start again at 1; the projects are not touched, so LoadFile and CopyFrom clear them as
    // well.
    m_idCreator = 0;
}

XMLProject* XMLMonitorScheme::AddProject(const char* name)
{
    if (name == nullptr)
        return nullptr;
    m_projects.push_back(std::make_unique<XMLProject>(name));
    return m_projects.back().get();
}

int XMLMonitorScheme::AppendProject(std::unique_ptr<XMLProject> project)
{
    if (!project)
        return -1;
    // Takes ownership; a name already in use is accepted, and FindProject then returns the earlier
    // one.
    m_projects.push_back(std::move(project));
    return 0;
}

bool XMLMonitorScheme::IsProjectExist(const char* name) const
{
    return FindProject(name) != nullptr;
}

XMLProject* XMLMonitorScheme::FindProject(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& project : m_projects) {
        if (std::strcmp(project->GetName(), name) == 0)
            return project.get();
    }
    return nullptr;
}

int XMLMonitorScheme::DelProject(const char* name)
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < m_projects.size(); ++i) {
        if (std::strcmp(m_projects[i]->GetName(), name) != 0)
            continue;
        m_projects.erase(m_projects.begin() + static_cast<std::ptrdiff_t>(i));
        // Same rule as in DelTask: with the cursor at 2, deleting index 0 makes it 1, deleting
        // index 2 ends the walk.
        if (m_projectCursor != kPastEnd && m_projectCursor >= i)
            m_projectCursor = m_projectCursor == i ? kPastEnd : m_projectCursor - 1;
        break;
    }
    // Also reached when no project has this name; -1 is kept for a null name.
    return 0;
}

XMLProject* XMLMonitorScheme::GetFirstProject()
{
    if (m_projects.empty()) {
        m_projectCursor = kPastEnd;
        return nullptr;
    }
    m_projectCursor = 0;
    return m_projects[0].get();
}

XMLProject* XMLMonitorScheme::GetNextProject()
{
    if (m_projectCursor == kPastEnd)
        return nullptr;
    if (++m_projectCursor >= m_projects.size()) {
        m_projectCursor = kPastEnd;
        return nullptr;
    }
    return m_projects[m_projectCursor].get();
}

void XMLMonitorScheme::ClearProjects()
{
    m_projects.clear();
    // The entries are gone, so GetNextProject returns null until GetFirstProject finds a project
    // again.
    m_projectCursor = kPastEnd;
}
