// Runs the Khronos glTF validator over the files named on the command line.
// Prints each file's counts and messages; exits 1 when any file has errors.
'use strict';
const fs = require('fs');
const validator = require('gltf-validator');

const severities = ['error', 'warning', 'info', 'hint'];

async function validate(file) {
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), { uri: file, maxIssues: 100 });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  for (const message of issues.messages) {
    console.log(`  ${severities[message.severity]} ${message.code} ${message.pointer || ''}: ${message.message}`);
  }
  return issues.numErrors === 0;
}

(async () => {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: node validate.js FILE.glb...');
    process.exit(2);
  }
  let valid = true;
  for (const file of files) {
    valid = (await validate(file)) && valid;
  }
  process.exit(valid ? 0 : 1);
})().catch((failure) => {
  console.error(`validation failed: ${failure}`);
  process.exit(2);
});
