// Serves the built frontend (build/web) on a free loopback port, answering a
// path the way the host does: the exact file, else the path + ".html", else the
// path's own "index.html", else "/index.html".
import { createServer, type Server } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import type { AddressInfo } from "node:net";

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".txt": "text/plain; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".gif": "image/gif",
  ".webp": "image/webp",
  ".ico": "image/x-icon",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".bin": "application/octet-stream",
  ".fot": "application/octet-stream",
};

export const contentType = (path: string): string => CONTENT_TYPES[extname(path).toLowerCase()] ?? "application/octet-stream";

export interface StaticServer {
  url: string;
  /** Every path the page asked for, in order. */
  requests: string[];
  close(): Promise<void>;
}

async function isFile(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

/** The file under root that answers the request path, or null. */
export async function resolveRequest(root: string, requestPath: string): Promise<string | null> {
  let path: string;
  try {
    path = decodeURIComponent(requestPath);
  } catch {
    path = requestPath;
  }
  const inside = (candidate: string) => {
    const full = normalize(join(root, candidate));
    return full === root || full.startsWith(root + sep) ? full : null;
  };
  const candidates = [path, path + ".html", path.replace(/\/?$/, "/") + "index.html", "/index.html"];
  for (const candidate of candidates) {
    const full = inside(candidate);
    if (full && (await isFile(full))) return full;
  }
  return null;
}

export async function startStaticServer(rootDir: string): Promise<StaticServer> {
  const root = resolve(rootDir);
  const requests: string[] = [];
  const server: Server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://localhost").pathname;
    requests.push(path);
    const file = await resolveRequest(root, path);
    if (!file) {
      response.writeHead(404, { "content-type": "text/plain; charset=utf-8" }).end("not found");
      return;
    }
    const body = await readFile(file);
    // The build's scripts and styles carry their content's hash in the name: the
    // browser keeps them for the next test's page instead of fetching them again.
    // Everything else is asked for afresh every time.
    const cache = path.startsWith("/static/") ? "max-age=31536000, immutable" : "no-store";
    response.writeHead(200, { "content-type": contentType(file), "cache-control": cache }).end(body);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}
