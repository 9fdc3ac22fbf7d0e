// The project's exception base: every failure the program reports carries a
// message text. Subsystem exceptions (EDAOError, EDAOConvError, ...) derive
// from Exception.
#pragma once

#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    ~Exception() override = default;

    const QString &Message() const noexcept { return FMessage; }
    void SetMessage(const QString &message) { FMessage = message; FUtf8 = message.toUtf8(); }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A value that cannot be converted to the kind asked for.
class EVariantError : public Exception
{
public:
    using Exception::Exception;
};

// The fixed message of every refused variant conversion.
inline const QString &InvalidVariantCastMessage()
{
    static const QString msg = QStringLiteral("Could not convert variant: invalid variant type conversion");
    return msg;
}

// A failing automation call: carries the HRESULT and the callee's description.
class EOleSysError : public Exception
{
public:
    EOleSysError(QString message, int32_t errorCode)
        : Exception(std::move(message)), FErrorCode(errorCode) {}
    int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
    int32_t FErrorCode;
};

class EOleException : public EOleSysError
{
public:
    EOleException(QString message, int32_t errorCode, QString source = {}, QString helpFile = {}, int helpContext = 0)
        : EOleSysError(std::move(message), errorCode), FSource(std::move(source)),
          FHelpFile(std::move(helpFile)), FHelpContext(helpContext) {}
    const QString &Source() const noexcept { return FSource; }
    const QString &HelpFile() const noexcept { return FHelpFile; }
    int HelpContext() const noexcept { return FHelpContext; }

private:
    QString FSource;
    QString FHelpFile;
    int FHelpContext;
};
