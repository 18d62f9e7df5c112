#pragma once
// The one exception the toolkit raises when a file cannot be opened, read, decoded,
// created or written. It names the file and says in plain words what went wrong.

#include <QString>

#include <stdexcept>

class FileError : public std::runtime_error
{
public:
    FileError(const QString &fileName, const QString &reason)
        : std::runtime_error((fileName + QStringLiteral(": ") + reason).toStdString()),
          m_fileName(fileName), m_reason(reason)
    {
    }

    const QString &fileName() const noexcept { return m_fileName; }
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_fileName;
    QString m_reason;
};
