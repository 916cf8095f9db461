#pragma once
// auditor-export's work with the evidence's keys: a new key pair written to its two files, and
// the secret key that signs a bundle opened before the bundle is begun.

#include "app/ExportCommandLineUnit.h"
#include "evidence/MinisignUnit.h"

#include <sys/types.h>

// --keygen: the key pair into r.KeyFile (readable by its owner alone) and its public key file
// (PublicKeyFileOf), neither of which may exist. Throws Exception with the reason.
// Returns the public key file's path.
QString WriteKeyPair(const TRequest& r, mode_t umaskValue);

// The secret key of --sign-key opened with the request's password. Throws Exception.
TMinisignSecretKey OpenSignKey(const TRequest& r);

// The trusted comment a bundle's signature carries: where the data came from, when and by what.
QString BundleTrustedComment(const QString& dataSource, const QString& server, const QString& database,
                             const QString& made);
