// Drives the battery tools end to end the way an assistant does: the official MCP client starts
// the pelmox-mcp bridge (PELMOX_MCP_BINARY) and calls the tools through it. Arguments: the file
// to write what it saw to (a JSON array, one answer per step), then the steps:
//   ready      get_battery_control_state until "helper_ready" is true (at most 30 s)
//   state      get_battery_control_state once
//   limit:<n>  set_charge_limit with percent n
// An answer is the tool's payload, or {"error": {code, message}}. Exits non-zero when the
// client itself fails.
import { writeFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [outputFile, ...steps] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: process.env.PELMOX_MCP_BINARY,
  args: [],
  env: { ...process.env },
  stderr: "inherit",
});
const client = new Client({ name: "pelmox-battery-end-to-end", version: "1.0.0" });

async function call(name, args) {
  try {
    const result = await client.callTool({ name, arguments: args });
    return JSON.parse(result.content[0].text);
  } catch (error) {
    return { error: { code: error.code, message: error.message } };
  }
}

async function untilReady() {
  const deadline = Date.now() + 30000;
  for (;;) {
    const state = await call("get_battery_control_state", {});
    if (state.helper_ready === true || Date.now() > deadline) return state;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

await client.connect(transport);
const answers = [];
for (const step of steps) {
  if (step === "ready") {
    answers.push(await untilReady());
  } else if (step === "state") {
    answers.push(await call("get_battery_control_state", {}));
  } else if (step.startsWith("limit:")) {
    answers.push(await call("set_charge_limit", { percent: Number(step.slice(6)) }));
  } else {
    throw new Error(`unknown step ${step}`);
  }
}
await client.close();
writeFileSync(outputFile, JSON.stringify(answers));
