// Collects the warnings and errors Qt reports while it lives (they are still printed), so that
// a test can fail on a warning the code under test makes Qt print.
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

class TQtWarnings
{
public:
    TQtWarnings()
    {
        Active() = this;
        Previous() = qInstallMessageHandler(&Collect);
    }
    ~TQtWarnings()
    {
        qInstallMessageHandler(Previous());
        Active() = nullptr;
    }
    TQtWarnings(const TQtWarnings&) = delete;
    TQtWarnings& operator=(const TQtWarnings&) = delete;

    std::vector<std::string> Messages;

private:
    static TQtWarnings*& Active()
    {
        static TQtWarnings* active = nullptr;
        return active;
    }
    static QtMessageHandler& Previous()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (Active() && type != QtDebugMsg && type != QtInfoMsg)
            Active()->Messages.push_back(message.toStdString());
        if (Previous())
            Previous()(type, context, message);
    }
};
