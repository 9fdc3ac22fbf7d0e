// File errors of the platform's file streams, raised by the whole-file
// routines and reaching their callers. The message names the file and
// carries the system's reason.
#pragma once

#include "platform/ole/Exception.h"

class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

class EStreamError : public Exception
{
public:
    using Exception::Exception;
};

// "Cannot open file "<name>". <reason>"
class EFOpenError : public EStreamError
{
public:
    EFOpenError(const QString &fileName, const QString &reason)
        : EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason)) {}
};

// "Cannot create file "<name>". <reason>"
class EFCreateError : public EStreamError
{
public:
    EFCreateError(const QString &fileName, const QString &reason)
        : EStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason)) {}
};

class EReadError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
