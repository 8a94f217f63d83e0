// The devices tests' store in a temporary program tree, with scripted prompts and helpers that
// store decoders and other devices for the TV-wall tests.
#pragma once

#include "devices/DevicesFixture.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CScriptedPrompts.h"

class TVWallFixture : public DevicesFixture {
protected:
    int Store(const std::string& name, int type, int channels, const std::string& address = std::string(),
              const char* password = "")
    {
        DEVICE_INFO d = Device(name, type, channels, 0, address.empty() ? "127.0.3." + std::to_string(++m_next) : address);
        CopyFixedText(d.PassWord, password);
        d.DigitChannel = type == DEVICE_TYPE_DECODER ? channels : 0;
        d.Port = 37777;
        return m_store->AddDevice(&d);
    }
    int Decoder(const std::string& name, int outputs = 4) { return Store(name, DEVICE_TYPE_DECODER, outputs); }
    static QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

    CScriptedPrompts m_prompts;
    int m_next = 0;
};
