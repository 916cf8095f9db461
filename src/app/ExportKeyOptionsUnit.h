#pragma once
// The options of auditor-export that deal with the evidence: --keygen, --sign-key for a bundle,
// --verify, --verify-journal, the secret key's password, and their refusal where they do not
// belong.

#include "app/ExportCommandLineUnit.h"

// --keygen --key-file FILE: a key pair, its secret key sealed with the password read.
TRequest ReadKeygenRequest(const TArgs& args);
// --verify DIR [--public-key FILE].
TRequest ReadVerifyRequest(const TArgs& args);
// --verify-journal [FILE] (FILE: the one positional argument, if any).
TRequest ReadVerifyJournalRequest(const TArgs& args, const QStringList& positional);
// --all's --sign-key FILE and the secret key's password into `r`.
void ReadSignKey(const TArgs& args, TRequest& r);
// Refuses the key options that do not go with the request being read (`mode`, as "--report").
void RefuseKeyOptions(const TArgs& args, const QString& mode);

// Where the public key of the secret key file `keyFile` goes: "x.key" -> "x.pub", else "x" -> "x.pub".
QString PublicKeyFileOf(const QString& keyFile);
