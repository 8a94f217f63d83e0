#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/formats/monitorscheme/XMLProject.h"
#include "core/formats/monitorscheme/XMLTask.h"
#include "core/formats/xml/CXmlFile.h"

// The operator's tours (tasks) and schedules (projects), file MonitorScheme.xml. Owned by the
// data store; the tour editor changes it on the GUI thread and the scheme runner works on a
// clone of the task it runs. No lock of its own.
class XMLMonitorScheme
{
public:
    enum Result {
        SCHEME_OK = 0,
        SCHEME_BAD_ARG = -101,
        SCHEME_IO_ERROR = -102,
        SCHEME_NO_ROOT = -201,
        SCHEME_NO_ATTRIBUTE = -202,
    };

    XMLMonitorScheme() = default;
    XMLMonitorScheme(const XMLMonitorScheme&) = delete;
    XMLMonitorScheme& operator=(const XMLMonitorScheme&) = delete;
    virtual ~XMLMonitorScheme() = default;

    // -101 for a null path. Otherwise clears the scheme, remembers the path and reads the file:
    // -102 when it cannot be opened or parsed (scheme empty), -201 no `MonitorScheme` root,
    // -202 a required attribute missing (what was read before stays), 0.
    int LoadFile(const char* path);
    // Rewrites the remembered file whole and atomically: -101 no path remembered, -102 not
    // written, 0.
    int SaveFile();

    // The reason of the last failure ("Invalid Param", "Load File Failed", "Save File Failed",
    // "Not Found Root Node", "Not Found Attribute=[name]"); empty in a new scheme.
    const char* GetLastError() const { return m_lastError.c_str(); }
    const char* GetPath() const { return m_path.c_str(); }
    int32_t GetIdCreator() const { return m_idCreator; }

    // Ids start at 1 in a new scheme; a load continues from the file's idCreator.
    int NewTaskId();
    // -1 for null; else the task gets a new id and is appended. 0.
    int AddTask(std::unique_ptr<XMLTask> task);
    XMLTask* NewTask(const char* name, int32_t windowCount);
    bool IsTaskExist(const char* name) const;
    XMLTask* FindTask(int32_t taskId) const;
    XMLTask* FindTaskByName(const char* name) const;
    // -1 when absent; else removes the task and every project item that refers to it. 0.
    int DelTask(int32_t taskId);
    // 0 for a null name (nothing done), -1 when absent, else as DelTask. 0.
    int DelTaskByName(const char* name);
    void RemoveTaskFromProjects(int32_t taskId);
    XMLTask* GetFirstTask();
    XMLTask* GetNextTask();
    void ClearTasks();
    size_t TaskCount() const { return m_tasks.size(); }

    // Takes deep copies of the other scheme's tasks, projects and id counter; the path stays.
    // A caller keeps such a copy to put the scheme back when the file could not be written.
    void CopyFrom(const XMLMonitorScheme& other);

    XMLProject* AddProject(const char* name);
    int AppendProject(std::unique_ptr<XMLProject> project);
    bool IsProjectExist(const char* name) const;
    XMLProject* FindProject(const char* name) const;
    // -1 for a null name; else removes the first project of that name, if any. 0.
    int DelProject(const char* name);
    XMLProject* GetFirstProject();
    XMLProject* GetNextProject();
    void ClearProjects();
    size_t ProjectCount() const { return m_projects.size(); }

private:
    int ReadDocument(const tinyxml2::XMLDocument& doc);
    int Fail(int result, const char* text);
    int MissingAttribute(const char* name);

    static constexpr size_t kPastEnd = static_cast<size_t>(-1);

    std::string m_path;
    std::vector<std::unique_ptr<XMLProject>> m_projects;
    size_t m_projectCursor = kPastEnd;
    std::vector<std::unique_ptr<XMLTask>> m_tasks;
    size_t m_taskCursor = kPastEnd;
    int32_t m_idCreator = 0;
    std::string m_lastError;
    CXmlFile m_file;
};
