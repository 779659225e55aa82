-- A company file as an older program left it: fewer columns in every table, no
-- numbering positions on the invoices, no users or products tables.
CREATE TABLE company_config (id INTEGER PRIMARY KEY, company_name VARCHAR(255) NOT NULL, nip VARCHAR(10) NOT NULL,
    address VARCHAR(255), city VARCHAR(100), postal_code VARCHAR(10));
CREATE TABLE contractors (id INTEGER PRIMARY KEY, nip VARCHAR(10), name VARCHAR(255) NOT NULL, address VARCHAR(255),
    city VARCHAR(100), postal_code VARCHAR(10));
CREATE TABLE numbering_settings (id INTEGER PRIMARY KEY, invoice_type VARCHAR(8), invoice_category VARCHAR(8) NOT NULL,
    template VARCHAR(50));
CREATE TABLE invoices (id INTEGER PRIMARY KEY, number VARCHAR(50) NOT NULL, category VARCHAR(8), type VARCHAR(8),
    contractor_id INTEGER, date_issue DATETIME, total_net FLOAT, total_gross FLOAT);
CREATE TABLE invoice_items (id INTEGER PRIMARY KEY, invoice_id INTEGER, product_name VARCHAR(255),
    net_price FLOAT NOT NULL, quantity FLOAT, gross_value FLOAT NOT NULL, vat_rate FLOAT);
INSERT INTO company_config (company_name, nip, address, city, postal_code)
    VALUES ('Stara Firma', '1234563218', 'Polna 1', 'Kraków', '30-001');
INSERT INTO contractors (nip, name, city) VALUES ('5260250274', 'Klient', 'Gdańsk');
INSERT INTO numbering_settings (invoice_type, invoice_category, template) VALUES ('VAT', 'SALES', '{nr}/{rok}');
INSERT INTO invoices (number, category, type, contractor_id, date_issue, total_net, total_gross)
    VALUES ('1/2026', 'SALES', 'VAT', 1, '2026-03-02 10:00:00.000000', 100, 123);
INSERT INTO invoices (number, category, type, contractor_id, date_issue, total_net, total_gross)
    VALUES ('2/2026', 'SALES', 'RYCZALT', 1, '2026-03-05 10:00:00.000000', 50, 61.5);
INSERT INTO invoices (number, category, type, contractor_id, date_issue, total_net, total_gross)
    VALUES ('KOR/1/2026', 'SALES', 'KOREKTA', 1, '2026-03-06 10:00:00.000000', -10, -12.3);
-- The number of a supplier: a purchase never takes a number of the sales sequence.
INSERT INTO invoices (number, category, type, contractor_id, date_issue, total_net, total_gross)
    VALUES ('5/2026', 'PURCHASE', 'VAT', 1, '2026-03-06 11:00:00.000000', 10, 12.3);
INSERT INTO invoice_items (invoice_id, product_name, net_price, quantity, gross_value, vat_rate)
    VALUES (1, 'Usługa', 100, 1, 123, 0.23);
