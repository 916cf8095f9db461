#pragma once
// The check of an evidence bundle as it was handed over: every file against SHA256SUMS, no
// file missing or added, every report's and check's record count and checksum in
// manifest.json against its file, and SHA256SUMS's signature against a public key.

#include "evidence/MinisignUnit.h"

#include <QString>
#include <QStringList>

// The problems of the bundle in `folder`, one a line, each naming its file ("payments.csv:
// …"); empty when everything holds. `key`: the public key the signature is checked with; a
// signature with no key to check it, or a key and no signature, is a problem too. The trusted
// comment of a signature that holds goes to `signedBy`.
QStringList VerifyBundle(const QString& folder, const TMinisignPublicKey* key, QString* signedBy = nullptr);
