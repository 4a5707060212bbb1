// Runs server scenarios of the official MCP conformance suite against the running Pelmox. The
// suite's client knows nothing of Pelmox's bearer token, so it talks to a proxy on 127.0.0.1
// that adds the token to every request and passes everything else on unchanged (Host and Origin
// included, which the DNS-rebinding scenario sets). Arguments: the file to write the results to,
// then the scenarios. The endpoint and token come from $XDG_DATA_HOME/Pelmox. Results: for each
// scenario its exit status and its checks ({id, status, errorMessage}).
import http from "node:http";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

const [outputFile, ...scenarios] = process.argv.slice(2);
const dataDir = join(process.env.XDG_DATA_HOME, "Pelmox");
const endpoint = new URL(readFileSync(join(dataDir, "mcp-endpoint"), "utf8").trim());
const token = readFileSync(join(dataDir, "mcp-token"), "utf8").trim();

const proxy = http.createServer((incoming, outgoing) => {
  const upstream = http.request(
    {
      host: "127.0.0.1",
      port: endpoint.port,
      method: incoming.method,
      path: incoming.url,
      headers: { ...incoming.headers, authorization: `Bearer ${token}` },
      agent: false,
    },
    (reply) => {
      outgoing.writeHead(reply.statusCode, reply.headers);
      reply.pipe(outgoing);
    },
  );
  upstream.on("error", () => {
    outgoing.writeHead(502);
    outgoing.end();
  });
  incoming.pipe(upstream);
});
await new Promise((resolve) => proxy.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${proxy.address().port}/mcp`;

// The suite's command line, from the packages of tests/ (found as any import would be).
const suite = dirname(createRequire(import.meta.url).resolve("@modelcontextprotocol/conformance/package.json"));
const cli = join(suite, "dist", "index.js");
// One run of the suite's command line for one scenario: its exit status and its checks.
async function runScenario(scenario) {
  const outputDir = mkdtempSync(join(tmpdir(), "pelmox-conformance-"));
  const child = spawn(process.execPath, [cli, "server", "--url", url, "--scenario", scenario, "-o", outputDir], {
    stdio: ["ignore", "inherit", "inherit"],
  });
  const exitStatus = await new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  // The suite writes checks.json into a folder of its own below the output folder.
  const checks = [];
  for (const folder of readdirSync(outputDir)) {
    try {
      for (const check of JSON.parse(readFileSync(join(outputDir, folder, "checks.json"), "utf8"))) {
        checks.push({ id: check.id, status: check.status, errorMessage: check.errorMessage ?? null });
      }
    } catch {
      // no checks written there
    }
  }
  rmSync(outputDir, { recursive: true, force: true });
  return { exitStatus, checks };
}

// The scenarios run side by side; each connection to Pelmox is its own.
const outcomes = await Promise.all(scenarios.map(runScenario));
const results = Object.fromEntries(scenarios.map((scenario, i) => [scenario, outcomes[i]]));
proxy.close();
writeFileSync(outputFile, JSON.stringify(results));
